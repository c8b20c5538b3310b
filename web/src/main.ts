// Entry: the store layer on local storage first (it stores the theme and sets the root's theme
// class, then reads the records, before anything is drawn) and the root's contrast class, then the
// sync layer on the same storage and the store's operations, whose queue functions the store
// actions hand their changes to; then the one follower of other windows' writes, the global sheet
// and the frame.
import { connectOutbox, connectStore, followStorageEvents, followStoredChange } from './store';
import { localStore } from './store/local-store';
import {
  connectSync,
  followStoredToken,
  queueSettings,
  queueWishCreate,
  queueWishDelete,
  queueWishUpdate,
  queueWorkLogDay,
} from './sync';
import './ui/frame/global.css';
import { mount } from 'svelte';
import App from './ui/frame/App.svelte';
import { followContrast } from './ui/frame/contrast';

const records = connectStore(localStore);
followContrast();

connectSync({ storage: localStore, records });
connectOutbox({ queueSettings, queueWorkLogDay, queueWishCreate, queueWishUpdate, queueWishDelete });
followStorageEvents([followStoredChange, followStoredToken]);

const target = document.getElementById('app');
if (!target) throw new Error('missing #app mount element');
mount(App, { target });
