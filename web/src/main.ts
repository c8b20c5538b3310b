// Entry: the stores first (they read local storage and set the root's theme class before
// anything is drawn), then the global sheet, then the frame.
import './store';
import './sync';
import './ui/frame/global.css';
import { mount } from 'svelte';
import App from './ui/frame/App.svelte';

const target = document.getElementById('app');
if (!target) throw new Error('missing #app mount element');
mount(App, { target });
