// Entry, and the one place the layers are wired: the store layer on local storage first (it stores
// the theme and sets the root's theme class, then reads the records, before anything is drawn),
// handing its changes to the sync layer's queue functions, and the root's contrast class; then the
// sync layer on the port the store gave back (the records through the store's operations, a
// storage of its own keys); then the one follower of other windows' writes, the global sheet and
// the frame.
import { followStorageEvents, followStoredChange, startStore } from './store';
import { localStore } from './store/local-store';
import {
  followStoredToken,
  queueSettings,
  queueWishCreate,
  queueWishDelete,
  queueWishUpdate,
  queueWorkLogDay,
  startSync,
} from './sync';
import './ui/frame/global.css';
import { mount } from 'svelte';
import App from './ui/frame/App.svelte';
import { followContrast } from './ui/frame/contrast';

const port = startStore(localStore, { queueSettings, queueWorkLogDay, queueWishCreate, queueWishUpdate, queueWishDelete });
followContrast();

startSync(port);
followStorageEvents([followStoredChange, followStoredToken]);

const target = document.getElementById('app');
if (!target) throw new Error('missing #app mount element');
mount(App, { target });
