#include "scheme.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string>

#include "core/app_scheme.hpp"
#include "gobject_ptr.hpp"

namespace veltrim::platform::gtk {

namespace {

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_app_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& context = *static_cast<const AppContext*>(data);
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    if (!uri || !is_app_origin(uri)) return finish_with_error(request, "unknown host");
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    AppAnswer answer = answer_app_request(context.assets, method ? method : "GET", path ? path : "");
    if (answer.status == 404) return finish_with_error(request, "not found");

    Bytes bytes;
    if (answer.asset && answer.with_body) bytes = std::move(answer.asset->bytes);
    const gsize size = bytes.size();
    auto owned = std::make_unique<Bytes>(std::move(bytes));
    const std::uint8_t* start = owned->data();
    GBytesPtr body(g_bytes_new_with_free_func(start, size, [](gpointer p) { delete static_cast<Bytes*>(p); },
                                              owned.release()));
    auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
    auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (answer.status == 405) {
        webkit_uri_scheme_response_set_status(response.get(), 405, "Method Not Allowed");
        soup_message_headers_append(headers, "Allow", "GET, HEAD");
    } else {
        const ServedAsset& asset = *answer.asset;
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        webkit_uri_scheme_response_set_content_type(response.get(), asset.content_type.c_str());
        soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
        if (is_html(asset.content_type)) {
            std::string policy = csp_text_with_script_hashes(context.config.csp, context.assets.csp_hashes(asset.key));
            soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* web_context, const AppContext& context) {
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), &serve_app_request,
                                           const_cast<AppContext*>(&context), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace veltrim::platform::gtk
