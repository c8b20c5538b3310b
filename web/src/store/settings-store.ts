// The settings as the engine reads them, derived from the published settings record: converted
// once each time `params` is published, however often the screens read them.

import { derived } from 'svelte/store';
import { params } from './stores';
import { toSettings } from './validate';

export const settings = derived(params, (record) => toSettings(record));
