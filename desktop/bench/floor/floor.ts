// The cost floor of the rolling figures: the home screen's two odometers and nothing else, fed
// as the home screen feeds them (the earnings every 80 ms, the countdown every second), with the
// accessible text written as the component writes it.
import { accessibleText, buildCells, patchCells, type MountedCell, type OdometerMode } from '../../../web/src/ui/clock/odometer-cells';

function odometer(host: HTMLElement, decimals: number, mode: OdometerMode): (value: number) => void {
  const label = document.createElement('span');
  label.className = 'sr-only';
  const text = document.createElement('span');
  text.className = 'sr-text';
  label.appendChild(text);
  const row = document.createElement('div');
  row.className = 'odometer';
  row.setAttribute('aria-hidden', 'true');
  host.append(label, row);
  let mounted: MountedCell[] = [];
  let writtenAt = -Infinity;
  return (value) => {
    mounted = patchCells(row, mounted, buildCells(value, decimals, mode));
    const now = performance.now();
    if (now - writtenAt >= 1000) {
      text.textContent = accessibleText(value, decimals, mode);
      writtenAt = now;
    }
  };
}

const earned = odometer(document.getElementById('earned') as HTMLElement, 3, 'money');
const countdown = odometer(document.getElementById('countdown') as HTMLElement, 0, 'time');
// 9,000 a month over 21.75 days of 8 hours: about 0.0144 a second.
const perSecond = 9000 / 21.75 / 8 / 3600;
const start = Date.now();
const tick = () => earned(300 + ((Date.now() - start) / 1000) * perSecond);
const second = () => countdown(4 * 3600 - Math.floor((Date.now() - start) / 1000));
tick();
second();
setInterval(tick, 80);
setInterval(second, 1000);
