#include "startup.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace veltrim {

namespace {
struct ThreadCall {
    const std::function<void()>* body;
    const char* name;
};

void* thread_entry(void* arg) {
    auto* call = static_cast<ThreadCall*>(arg);
    pthread_setname_np(pthread_self(), call->name);
    (*call->body)();
    return nullptr;
}
}  // namespace

std::optional<std::string> run_on_thread(std::size_t stack_size, const char* name, const std::function<void()>& body) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return std::strerror(rc);
    struct AttrGuard {
        pthread_attr_t* a;
        ~AttrGuard() { pthread_attr_destroy(a); }
    } guard{&attr};
    if (int rc = pthread_attr_setstacksize(&attr, stack_size); rc != 0) return std::strerror(rc);
    ThreadCall call{&body, name};
    pthread_t thread;
    if (int rc = pthread_create(&thread, &attr, &thread_entry, &call); rc != 0) return std::strerror(rc);
    pthread_join(thread, nullptr);
    return std::nullopt;
}

std::optional<std::string> on_setup(platform::Application& app) {
    app.find_window(kMainWindowLabel);
    return std::nullopt;
}

int start(platform::Builder& builder, const std::function<AssetTable()>& fill_assets,
          const ContextBuilder& build_context, const ThreadRunner& spawn, std::ostream& err) {
    builder.register_service(platform::Service::Dialog);
    builder.register_service(platform::Service::Fs);
    builder.set_setup_hook(&on_setup);
    const AssetTable assets = fill_assets();

    std::optional<AppContext> context;
    std::string failure;
    auto spawned = spawn(CONTEXT_THREAD_STACK_SIZE, "build-context", [&] {
        try {
            context.emplace(build_context(assets));
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown error";
        }
    });
    if (spawned) {
        err << "unable to create thread with 8MiB stack: " << *spawned << '\n';
        return START_FAILURE_EXIT_CODE;
    }
    if (!context) {
        err << "context thread failed: " << failure << '\n';
        err << "failed to build the application context\n";
        return START_FAILURE_EXIT_CODE;
    }

    platform::RunOutcome outcome = builder.run(std::move(*context));
    switch (outcome.kind) {
        case platform::RunOutcome::Kind::Exited:
            return outcome.exit_code;
        case platform::RunOutcome::Kind::SetupFailed:
            err << "Failed to setup app: " << outcome.error << '\n';
            return START_FAILURE_EXIT_CODE;
        case platform::RunOutcome::Kind::RunFailed:
            err << "error while running Veltrim desktop app: " << outcome.error << '\n';
            return START_FAILURE_EXIT_CODE;
    }
    return START_FAILURE_EXIT_CODE;
}

}  // namespace veltrim
