// Entry: the stores first (they read local storage and set the root's theme class before
// anything is drawn), then the sync layer, whose queue functions the store actions hand their
// changes to, then the global sheet, then the frame.
import { connectOutbox } from './store';
import { queueSettings, queueWorkLogDay } from './sync';
import './ui/frame/global.css';
import { mount } from 'svelte';
import App from './ui/frame/App.svelte';

connectOutbox({ queueSettings, queueWorkLogDay });

const target = document.getElementById('app');
if (!target) throw new Error('missing #app mount element');
mount(App, { target });
