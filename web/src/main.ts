// Entry: the stores first (they read local storage and set the root's theme class before
// anything is drawn) and the root's contrast class, then the sync layer, which is given the
// same storage and whose queue functions the store actions hand their changes to; then the one
// follower of other windows' writes, the global sheet and the frame.
import { connectOutbox, followStorageEvents, followStoredChange, localStore, reloadWishes } from './store';
import {
  connectSyncStore,
  followStoredToken,
  queueSettings,
  queueWishCreate,
  queueWishDelete,
  queueWishUpdate,
  queueWorkLogDay,
  wishSyncVersion,
} from './sync';
import './ui/frame/global.css';
import { mount } from 'svelte';
import App from './ui/frame/App.svelte';
import { followContrast } from './ui/frame/contrast';

followContrast();

connectSyncStore(localStore);
connectOutbox({ queueSettings, queueWorkLogDay, queueWishCreate, queueWishUpdate, queueWishDelete });
followStorageEvents([followStoredChange, followStoredToken]);
// The sync layer rewrites the stored wish list when the service has taken a change of it.
wishSyncVersion.subscribe(reloadWishes);

const target = document.getElementById('app');
if (!target) throw new Error('missing #app mount element');
mount(App, { target });
