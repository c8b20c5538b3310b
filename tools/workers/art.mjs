// Parametric drawing of one worker picture: a flat cartoon bust on a transparent 128 x 128 canvas.
// renderWorker({ job, pose, female }) returns the SVG text.
//
// Layers, back to front: things carried on the back, torso and uniform, neck, long hair, head,
// face, front hair, hat, a tool held in front, arms and hands, hand-held things, effects.

const OL = '#3b2a32'; // outline
const SW = 2.2; // outline width
const SKIN = '#fad3b0';
const SKIN_SHADE = '#eeb68e';
const BLUSH = '#ff8c9e';
const HAIR = { male: '#3a2a26', female: '#7a4128' };
const HAIR_LIGHT = { male: '#5a443d', female: '#9b5a39' };

// Uniform colours per job: torso, arm sleeves and details.
const JOB = {
  office: { torso: '#f4f6fb', sleeve: '#f4f6fb', accent: '#3f73d9' },
  catering: { torso: '#ffffff', sleeve: '#ffffff', accent: '#e5484d' },
  construction: { torso: '#4c7cc0', sleeve: '#4c7cc0', accent: '#ff8a1f' },
  delivery: { torso: '#2f8cf0', sleeve: '#2f8cf0', accent: '#ffc62e' },
  sales: { torso: '#2f3b57', sleeve: '#2f3b57', accent: '#e0464e' },
  transport: { torso: '#86bdec', sleeve: '#86bdec', accent: '#253f66' },
};

const f = (n) => (Math.round(n * 100) / 100).toString();

// Default outline attributes, left out where the caller's extra attributes set their own.
function outline(extra) {
  const stroke = / stroke="/.test(extra) ? '' : ` stroke="${OL}"`;
  const width = / stroke-width="/.test(extra) ? '' : ` stroke-width="${SW}"`;
  return stroke + width + extra;
}
function path(d, fill, extra = '') {
  return `<path d="${d}" fill="${fill}" stroke-linejoin="round" stroke-linecap="round"${outline(extra)}/>`;
}
function line(d, color = OL, width = SW, extra = '') {
  return `<path d="${d}" fill="none" stroke="${color}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round"${extra}/>`;
}
function circle(cx, cy, r, fill, extra = '') {
  return `<circle cx="${f(cx)}" cy="${f(cy)}" r="${f(r)}" fill="${fill}"${outline(extra)}/>`;
}
function dot(cx, cy, r, fill, extra = '') {
  return `<circle cx="${f(cx)}" cy="${f(cy)}" r="${f(r)}" fill="${fill}"${extra}/>`;
}
function ellipse(cx, cy, rx, ry, fill, extra = '') {
  return `<ellipse cx="${f(cx)}" cy="${f(cy)}" rx="${f(rx)}" ry="${f(ry)}" fill="${fill}"${extra}/>`;
}
function group(content, transform) {
  return transform ? `<g transform="${transform}">${content}</g>` : content;
}

// ---------------------------------------------------------------------------------------------
// Torso and uniforms

const TORSO = 'M26 130 L26 104 C26 88 37 80 52 78 L76 78 C91 80 102 88 102 104 L102 130 Z';

function torso(job) {
  const c = JOB[job];
  let s = path(TORSO, c.torso);
  switch (job) {
    case 'office':
      // Shirt with collar, pocket and a blue tie.
      s += line('M64 84 L64 128', '#c9d0dc', 1.4);
      s += path('M60 82 L64 88 L68 82 L69 90 L66 98 L70 118 L64 124 L58 118 L62 98 L59 90 Z', c.accent);
      s += path('M52 78 L62 80 L58 90 Z', '#ffffff');
      s += path('M76 78 L66 80 L70 90 Z', '#ffffff');
      s += path('M80 100 L92 100 L92 110 Q86 112 80 110 Z', 'none', ' stroke-width="1.6"');
      break;
    case 'catering':
      // Double-breasted chef's jacket with a red neckerchief.
      s += line('M70 84 L70 128', '#d7dce5', 1.6);
      for (const y of [96, 108, 120]) {
        s += dot(58, y, 1.9, '#b9c0cc');
        s += dot(82, y, 1.9, '#b9c0cc');
      }
      s += path('M52 78 L76 78 L70 90 L64 86 L58 90 Z', c.accent);
      s += path('M62 86 L66 86 L68 96 L64 99 L60 96 Z', '#c7363b');
      break;
    case 'construction':
      // Blue shirt under an open orange safety vest with reflective stripes.
      s += path('M26 130 L26 104 C26 90 34 82 46 79 L54 92 L54 130 Z', c.accent);
      s += path('M102 130 L102 104 C102 90 94 82 82 79 L74 92 L74 130 Z', c.accent);
      s += path('M26 102 L54 102 L54 108 L26 108 Z', '#eef3f4');
      s += path('M74 102 L102 102 L102 108 L74 108 Z', '#eef3f4');
      s += path('M26 116 L54 116 L54 122 L26 122 Z', '#eef3f4');
      s += path('M74 116 L102 116 L102 122 L74 122 Z', '#eef3f4');
      s += path('M56 78 L64 86 L72 78 Z', '#3d68a8');
      break;
    case 'delivery':
      // Blue riding jacket with a yellow stripe and a zip.
      s += path('M26 106 L102 106 L102 113 L26 113 Z', c.accent);
      s += line('M64 82 L64 128', '#1d5fae', 1.8);
      s += path('M54 78 L64 84 L74 78 L72 74 L56 74 Z', '#1d6dc4');
      break;
    case 'sales':
      // Dark suit: white shirt front, red tie, lapels and a name badge.
      s += path('M54 78 L74 78 L68 106 L64 110 L60 106 Z', '#ffffff');
      s += path('M61 82 L64 86 L67 82 L68 90 L65 98 L68 106 L64 110 L60 106 L63 98 L60 90 Z', c.accent);
      s += path('M52 78 L58 80 L62 104 L48 90 L52 86 Z', '#3d4b6d');
      s += path('M76 78 L70 80 L66 104 L80 90 L76 86 Z', '#3d4b6d');
      s += badge(76, 93);
      break;
    case 'transport':
      // Light-blue driver's shirt with dark epaulettes, a pocket and a dark tie.
      s += path('M30 90 L46 82 L48 86 L33 94 Z', c.accent);
      s += path('M98 90 L82 82 L80 86 L95 94 Z', c.accent);
      s += path('M61 82 L64 86 L67 82 L68 92 L64 112 L60 92 Z', c.accent);
      s += path('M52 78 L62 80 L58 89 Z', '#a9d1f4');
      s += path('M76 78 L66 80 L70 89 Z', '#a9d1f4');
      s += path('M76 98 L90 98 L90 108 Q83 110 76 108 Z', 'none', ' stroke-width="1.6"');
      break;
  }
  return s;
}

// A name badge on the chest: white card with a blue band, a photo and two text lines.
function badge(x, y) {
  return (
    `<rect x="${x}" y="${y}" width="18" height="14" rx="2" fill="#ffffff" stroke="${OL}" stroke-width="1.8"/>` +
    `<rect x="${x + 1}" y="${y + 1}" width="16" height="4" fill="#3f8cff"/>` +
    `<rect x="${x + 3}" y="${y + 7}" width="4" height="5" fill="#ffb45c"/>` +
    line(`M${x + 9} ${y + 8} L${x + 15} ${y + 8} M${x + 9} ${y + 11} L${x + 14} ${y + 11}`, '#8a93a8', 1.3)
  );
}

// A yellow delivery box carried on the back, showing behind the left shoulder.
function backBox() {
  return (
    path('M8 54 L50 50 L52 96 L10 100 Z', '#ffc62e') +
    path('M8 54 L50 50 L50 58 L8 62 Z', '#ffd966') +
    circle(29, 78, 8, '#ffffff', ' stroke-width="1.8"') +
    line('M25 77 Q29 83 33 77', OL, 1.8) +
    dot(26, 75, 1.2, OL) +
    dot(32, 75, 1.2, OL)
  );
}

// ---------------------------------------------------------------------------------------------
// Head, hair and hats

const HX = 64;
const HY = 52;

function neck() {
  return path('M57 66 L57 80 Q64 84 71 80 L71 66 Z', SKIN) + path('M57 72 Q64 77 71 72 L71 78 Q64 82 57 78 Z', SKIN_SHADE, ' stroke="none"');
}

function head() {
  return (
    circle(HX - 23, HY + 3, 5, SKIN) +
    circle(HX + 23, HY + 3, 5, SKIN) +
    ellipse(HX, HY, 23, 22, SKIN, ` stroke="${OL}" stroke-width="${SW}"`)
  );
}

// Long hair behind the head, falling onto the shoulders.
function hairBack(female) {
  if (!female) return '';
  return path(
    'M64 25 C45 25 36 36 37 54 C37 68 34 82 31 96 C38 101 47 100 53 95 L55 70 L73 70 L75 95 C81 100 90 101 97 96 C94 82 91 68 91 54 C92 36 83 25 64 25 Z',
    HAIR.female,
  );
}

function hairFront(female, hat) {
  const col = female ? HAIR.female : HAIR.male;
  if (hat) {
    // Under a hat only the fringe and the sides show.
    if (female) {
      return path('M42 50 C42 44 44 40 48 38 L80 38 C84 40 86 44 86 50 C82 46 78 43 72 42 C66 46 56 46 48 44 C45 46 43 48 42 50 Z', col);
    }
    return path('M42 52 C41 46 42 41 46 39 L50 39 L48 50 Z', col) + path('M86 52 C87 46 86 41 82 39 L78 39 L80 50 Z', col);
  }
  if (female) {
    return (
      path('M41 52 C39 34 50 27 64 27 C79 27 90 34 87 52 C83 45 77 40 70 37 C66 44 55 46 45 44 C43 47 42 49 41 52 Z', col) +
      line('M56 31 Q62 29 68 31', HAIR_LIGHT.female, 2) +
      // a pink hair clip
      `<rect x="76" y="33" width="9" height="5" rx="2.5" fill="#ff7aa8" stroke="${OL}" stroke-width="1.6" transform="rotate(28 80 35)"/>`
    );
  }
  return (
    path('M41 54 C37 34 49 25 65 25 C81 25 92 34 88 54 C86 47 84 43 80 40 C73 44 62 43 55 38 C51 43 45 47 41 54 Z', col) +
        line('M62 31 Q70 29 77 33', HAIR_LIGHT.male, 2)
  );
}

function hat(job) {
  switch (job) {
    case 'catering': // chef's toque
      return (
        path('M45 32 C34 31 34 13 47 14 C48 2 80 2 81 14 C94 13 94 31 83 32 Z', '#ffffff') +
        line('M56 14 Q58 22 57 30 M72 14 Q70 22 71 30', '#d9dee6', 1.6) +
        path('M44 28 L84 28 L84 38 Q64 41 44 38 Z', '#ffffff')
      );
    case 'construction': // hard hat
      return (
        path('M39 40 C38 16 90 16 89 40 Z', '#ffc933') +
        path('M59 19 C61 17 67 17 69 19 L69 40 L59 40 Z', '#ffe07a', ' stroke-width="1.6"') +
        path('M33 40 Q64 35 95 40 Q97 46 90 46 L38 46 Q31 46 33 40 Z', '#ffb300')
      );
    case 'delivery': // riding helmet with a raised visor and a chin strap
      return (
        line('M41 56 Q44 68 56 73 M87 56 Q84 68 72 73', '#23303f', 2) +
        path('M36 56 C30 16 98 16 92 56 C92 61 85 61 85 56 C85 44 78 37 64 37 C50 37 43 44 43 56 C43 61 36 61 36 56 Z', '#2f8cf0') +
        path('M60 26.6 Q64 25.7 68 26.6 L68 37 L60 37 Z', '#ffffff', ' stroke-width="1.6"') +
        path('M40 34 Q64 22 88 34 L86 41 Q64 31 42 41 Z', '#a9d4fb') +
        line('M48 33 Q56 29 62 28', '#ffffff', 1.8)
      );
    case 'transport': // driver's peaked cap
      return (
        path('M38 35 C34 22 46 14 64 14 C82 14 94 22 90 35 Z', '#253f66') +
        path('M40 31 L88 31 L88 39 L40 39 Z', '#1b2d4a') +
        path('M40 38 Q64 48 88 38 Q87 44 64 46 Q41 44 40 38 Z', '#15171c') +
        circle(64, 25, 4.2, '#ffcf3f', ' stroke-width="1.6"')
      );
    default:
      return '';
  }
}

// ---------------------------------------------------------------------------------------------
// Faces

const EL = 55;
const ER = 73;
const EY = 53;

function eye(kind, x, female, side) {
  const lash = female ? line(`M${x + side * 2.6} ${EY - 3.6} L${x + side * 5} ${EY - 5.6}`, OL, 1.6) : '';
  switch (kind) {
    case 'open':
      return ellipse(x, EY, 3.1, 3.8, OL) + dot(x + 1, EY - 1.4, 1.2, '#ffffff') + lash;
    case 'big':
      return ellipse(x, EY, 3.6, 4.4, OL) + dot(x + 1.2, EY - 1.6, 1.5, '#ffffff') + dot(x - 1.2, EY + 1.6, 0.7, '#ffffff') + lash;
    case 'happy':
      return line(`M${x - 4} ${EY + 1.5} Q${x} ${EY - 4.5} ${x + 4} ${EY + 1.5}`, OL, 2.4);
    case 'closed':
      return line(`M${x - 4} ${EY - 0.5} Q${x} ${EY + 3.5} ${x + 4} ${EY - 0.5}`, OL, 2.4) + (female ? line(`M${x + side * 3.5} ${EY} L${x + side * 5.5} ${EY + 1.5}`, OL, 1.4) : '');
    case 'half':
      return line(`M${x - 4.5} ${EY - 0.5} L${x + 4.5} ${EY - 0.5}`, OL, 2.2) + `<path d="M${x - 3} ${EY} A3 3 0 0 0 ${x + 3} ${EY} Z" fill="${OL}"/>` + lash;
    case 'look': // looking up and to the right, at the clock
      return (
        ellipse(x, EY, 4, 4.6, '#ffffff', ` stroke="${OL}" stroke-width="1.6"`) +
        dot(x + 1.4, EY - 1.5, 2.5, OL) +
        dot(x + 2.1, EY - 2.3, 0.8, '#ffffff') +
        lash
      );
    case 'droopy': // worn out: heavy lids and rings under the eyes
      return (
        line(`M${x - 4.5} ${EY - 1 - side * 1.2} L${x + 4.5} ${EY - 1 + side * 1.2}`, OL, 2.2) +
        `<path d="M${x - 2.6} ${EY - 0.6} A2.6 2.6 0 0 0 ${x + 2.6} ${EY - 0.6} Z" fill="${OL}"/>` +
        line(`M${x - 3.5} ${EY + 4} Q${x} ${EY + 6} ${x + 3.5} ${EY + 4}`, '#9a7fb0', 1.5)
      );
    case 'wink':
      return line(`M${x - 4} ${EY} L${x + 3} ${EY - 2} M${x - 4} ${EY} L${x + 3} ${EY + 2}`, OL, 2.2);
    default:
      return '';
  }
}

function brows(kind) {
  switch (kind) {
    case 'determined':
      return line(`M${EL - 5} ${EY - 9} L${EL + 4} ${EY - 6} M${ER + 5} ${EY - 9} L${ER - 4} ${EY - 6}`, OL, 2.4);
    case 'raised':
      return line(`M${EL - 4} ${EY - 9} Q${EL} ${EY - 12} ${EL + 4} ${EY - 9.5} M${ER - 4} ${EY - 9.5} Q${ER} ${EY - 12} ${ER + 4} ${EY - 9}`, OL, 2);
    case 'worried':
      return line(`M${EL - 4} ${EY - 7} L${EL + 4} ${EY - 10} M${ER + 4} ${EY - 7} L${ER - 4} ${EY - 10}`, OL, 2);
    case 'relaxed':
      return line(`M${EL - 4} ${EY - 8} Q${EL} ${EY - 10} ${EL + 4} ${EY - 8} M${ER - 4} ${EY - 8} Q${ER} ${EY - 10} ${ER + 4} ${EY - 8}`, OL, 1.8);
    default:
      return '';
  }
}

function mouth(kind) {
  const y = 63;
  switch (kind) {
    case 'smile':
      return line(`M58 ${y} Q64 ${y + 5} 70 ${y}`, OL, 2.2);
    case 'grin':
      return path(`M57 ${y - 1} Q64 ${y - 2} 71 ${y - 1} Q70 ${y + 8} 64 ${y + 8} Q58 ${y + 8} 57 ${y - 1} Z`, '#9b2f3f', ' stroke-width="2"') + ellipse(64, y + 5.5, 3.4, 1.9, '#ff8a8a');
    case 'clench':
      return `<rect x="57.5" y="${y - 2}" width="13" height="6" rx="2.5" fill="#ffffff" stroke="${OL}" stroke-width="1.8"/>` + line(`M58 ${y + 1} L70 ${y + 1}`, OL, 1.2);
    case 'cat':
      return line(`M57 ${y - 1} Q60.5 ${y + 3} 64 ${y} Q67.5 ${y + 3} 71 ${y - 1}`, OL, 2);
    case 'chew':
      return ellipse(64, y + 1, 3.6, 2.8, '#9b2f3f', ` stroke="${OL}" stroke-width="1.8"`) + dot(71, y + 2, 1, '#ffffff', ` stroke="${OL}" stroke-width="0.8"`);
    case 'o':
      return ellipse(64, y + 1, 2.2, 2.6, '#9b2f3f', ` stroke="${OL}" stroke-width="1.6"`);
    case 'yawn':
      return ellipse(64, y + 2, 4.6, 5.8, '#9b2f3f', ` stroke="${OL}" stroke-width="2"`) + ellipse(64, y + 5.5, 2.8, 1.8, '#ff8a8a');
    case 'wavy':
      return line(`M57 ${y + 1} Q59 ${y - 1.5} 61 ${y + 1} T65 ${y + 1} T69 ${y + 1} T72 ${y}`, OL, 1.9);
    case 'sleep':
      return ellipse(64, y + 1, 1.8, 2, '#9b2f3f', ` stroke="${OL}" stroke-width="1.4"`);
    default:
      return '';
  }
}

const FACES = {
  energetic: { eyes: ['big', 'big'], brows: 'raised', mouth: 'grin', blush: true },
  hard: { eyes: ['open', 'open'], brows: 'determined', mouth: 'clench', blush: false },
  fish: { eyes: ['wink', 'open'], brows: 'relaxed', mouth: 'cat', blush: true },
  eat: { eyes: ['happy', 'happy'], brows: 'relaxed', mouth: 'chew', blush: true },
  asleep: { eyes: ['closed', 'closed'], brows: '', mouth: 'sleep', blush: true },
  sleepy: { eyes: ['half', 'half'], brows: 'worried', mouth: 'yawn', blush: false },
  working: { eyes: ['open', 'open'], brows: 'relaxed', mouth: 'smile', blush: false },
  waiting: { eyes: ['look', 'look'], brows: 'raised', mouth: 'o', blush: false },
  tired: { eyes: ['droopy', 'droopy'], brows: 'worried', mouth: 'wavy', blush: false },
  happy: { eyes: ['happy', 'happy'], brows: 'raised', mouth: 'grin', blush: true },
};

function face(pose, female) {
  const look = FACES[pose];
  let s = '';
  if (look.blush || female) {
    const o = look.blush ? 0.6 : 0.35;
    s += ellipse(HX - 14, 61, 4.2, 2.6, BLUSH, ` opacity="${o}"`) + ellipse(HX + 14, 61, 4.2, 2.6, BLUSH, ` opacity="${o}"`);
  }
  if (pose === 'tired') {
    // gloom lines on the forehead
    s += line('M56 40 L56 46 M61 39 L61 47 M66 39 L66 47 M71 40 L71 46', '#8b92d8', 1.6, ' opacity="0.9"');
  }
  s += eye(look.eyes[0], EL, female, -1) + eye(look.eyes[1], ER, female, 1);
  s += brows(look.brows);
  s += mouth(look.mouth);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Arms and hands

const SL = [40, 90];
const SR = [88, 90];

// An arm from a shoulder to a hand through one control point; the sleeve and the hand are
// returned apart so that a tool can sit between them.
function arm(shoulder, ctrl, hand, sleeveColor, handR = 5.4) {
  const d = `M${shoulder[0]} ${shoulder[1]} Q${ctrl[0]} ${ctrl[1]} ${hand[0]} ${hand[1]}`;
  return {
    sleeve:
      `<path d="${d}" fill="none" stroke="${OL}" stroke-width="12.4" stroke-linecap="round"/>` +
      `<path d="${d}" fill="none" stroke="${sleeveColor}" stroke-width="8" stroke-linecap="round"/>`,
    hand: circle(hand[0], hand[1], handR, SKIN),
  };
}

function arms(list, sleeve) {
  const parts = list.map(([s, c, h, r]) => arm(s, c, h, sleeve, r));
  return { sleeves: parts.map((p) => p.sleeve).join(''), hands: parts.map((p) => p.hand).join('') };
}

// ---------------------------------------------------------------------------------------------
// Things and effects

function sparkle(x, y, s, fill = '#ffd54a') {
  return path(`M${x} ${y - s} Q${x} ${y} ${x + s} ${y} Q${x} ${y} ${x} ${y + s} Q${x} ${y} ${x - s} ${y} Q${x} ${y} ${x} ${y - s} Z`, fill, ' stroke-width="1.3"');
}

function sweat(x, y, s = 1) {
  return path(
    `M${x} ${y - 5 * s} C${x + 4 * s} ${y} ${x + 4 * s} ${y + 5 * s} ${x} ${y + 5 * s} C${x - 4 * s} ${y + 5 * s} ${x - 4 * s} ${y} ${x} ${y - 5 * s} Z`,
    '#8fd3ff',
    ' stroke-width="1.3"',
  );
}

function zee(x, y, s, w) {
  const d = `M${x} ${y} L${x + s} ${y} L${x} ${y + s} L${x + s} ${y + s}`;
  return line(d, OL, w + 2.6) + line(d, '#6d7ff0', w);
}

function sleepZ() {
  return zee(94, 26, 11, 3.2) + zee(108, 10, 8, 2.6) + zee(116, 30, 6, 2.2);
}

function alarmClock(cx, cy, r, hourAngle, minuteAngle) {
  const hand = (a, len) => {
    const rad = ((a - 90) * Math.PI) / 180;
    return `M${cx} ${cy} L${f(cx + Math.cos(rad) * len)} ${f(cy + Math.sin(rad) * len)}`;
  };
  let s = '';
  s += line(`M${cx - r * 0.6} ${cy + r * 0.8} L${cx - r * 0.85} ${cy + r * 1.15} M${cx + r * 0.6} ${cy + r * 0.8} L${cx + r * 0.85} ${cy + r * 1.15}`, OL, 2.6);
  s += circle(cx - r * 0.72, cy - r * 0.78, r * 0.38, '#ff7b6b');
  s += circle(cx + r * 0.72, cy - r * 0.78, r * 0.38, '#ff7b6b');
  s += circle(cx, cy, r, '#ff7b6b');
  s += circle(cx, cy, r - 3.2, '#ffffff', ' stroke-width="1.4"');
  for (let i = 0; i < 12; i += 3) {
    const rad = (i * 30 * Math.PI) / 180;
    s += line(`M${f(cx + Math.sin(rad) * (r - 5))} ${f(cy - Math.cos(rad) * (r - 5))} L${f(cx + Math.sin(rad) * (r - 7))} ${f(cy - Math.cos(rad) * (r - 7))}`, OL, 1.6);
  }
  s += line(hand(hourAngle, r * 0.42), OL, 2.4) + line(hand(minuteAngle, r * 0.62), '#e5484d', 1.8);
  s += dot(cx, cy, 1.6, OL);
  return s;
}

function lowBattery(x, y) {
  return (
    `<rect x="${x}" y="${y}" width="24" height="13" rx="3" fill="#ffffff" stroke="${OL}" stroke-width="${SW}"/>` +
    `<rect x="${x + 24.5}" y="${y + 4}" width="3" height="5" rx="1" fill="${OL}"/>` +
    `<rect x="${x + 2.6}" y="${y + 2.6}" width="5" height="7.8" rx="1" fill="#ff4d4f"/>` +
    line(`M${x + 12} ${y - 9} L${x + 8} ${y - 3} L${x + 13} ${y - 3} L${x + 9} ${y + 3}`, '#ff4d4f', 2)
  );
}

function fish(hx, hy) {
  // held by the tail, hanging head down
  return group(
    path('M0 -2 L-6 -10 L6 -10 Z', '#4a90c8', ' stroke-width="1.8"') +
      path('M0 -4 C9 2 10 18 0 30 C-10 18 -9 2 0 -4 Z', '#6fb9ea', ' stroke-width="2"') +
      line('M-6 12 Q0 9 6 12 M-5 18 Q0 15 5 18', '#4a90c8', 1.3) +
      path('M6 10 L11 7 L9 15 Z', '#4a90c8', ' stroke-width="1.4"') +
      dot(-2.6, 23, 1.6, OL) +
      dot(3.2, 23, 1.6, OL),
    `translate(${hx} ${hy + 4})`,
  );
}

function bowl(cx, cy) {
  return (
    line(`M${cx - 6} ${cy - 16} q-3 -4 0 -8 M${cx + 1} ${cy - 17} q-3 -4 0 -8 M${cx + 8} ${cy - 16} q-3 -4 0 -8`, '#b8c2d6', 1.8) +
    path(`M${cx - 14} ${cy - 6} Q${cx} ${cy - 19} ${cx + 14} ${cy - 6} Z`, '#ffffff', ' stroke-width="1.8"') +
    dot(cx - 4, cy - 10, 0.9, '#d9dee6') +
    dot(cx + 4, cy - 11, 0.9, '#d9dee6') +
    path(`M${cx - 16} ${cy - 6} L${cx + 16} ${cy - 6} Q${cx + 14} ${cy + 8} ${cx} ${cy + 8} Q${cx - 14} ${cy + 8} ${cx - 16} ${cy - 6} Z`, '#e8574f') +
    line(`M${cx - 12} ${cy} L${cx + 12} ${cy}`, '#ffd7a0', 1.8)
  );
}

function mug(cx, cy) {
  return (
    line(`M${cx - 3} ${cy - 12} q-3 -4 0 -8 M${cx + 4} ${cy - 12} q-3 -4 0 -8`, '#b8c2d6', 1.8) +
    path(`M${cx + 8} ${cy - 4} Q${cx + 15} ${cy - 4} ${cx + 14} ${cy + 2} Q${cx + 13} ${cy + 7} ${cx + 8} ${cy + 6}`, 'none', ' stroke-width="2.4"') +
    path(`M${cx - 9} ${cy - 8} L${cx + 9} ${cy - 8} L${cx + 8} ${cy + 10} Q${cx} ${cy + 12} ${cx - 8} ${cy + 10} Z`, '#8d5a3b') +
    ellipse(cx, cy - 8, 8.6, 2, '#5b3522', ` stroke="${OL}" stroke-width="1.4"`) +
    path(`M${cx - 5} ${cy - 1} L${cx + 5} ${cy - 1} L${cx + 5} ${cy + 4} L${cx - 5} ${cy + 4} Z`, '#ffffff', ' stroke-width="1.2"')
  );
}

// A bag held by its handle, packed and ready to leave.
function handbag(hx, hy) {
  return (
    path(`M${hx - 6} ${hy + 6} Q${hx - 6} ${hy - 4} ${hx} ${hy - 4} Q${hx + 6} ${hy - 4} ${hx + 6} ${hy + 6}`, 'none', ' stroke-width="2.6"') +
    path(`M${hx - 13} ${hy + 5} L${hx + 13} ${hy + 5} Q${hx + 15} ${hy + 5} ${hx + 15} ${hy + 8} L${hx + 15} ${hy + 20} L${hx - 15} ${hy + 20} L${hx - 15} ${hy + 8} Q${hx - 15} ${hy + 5} ${hx - 13} ${hy + 5} Z`, '#b0703f') +
    line(`M${hx - 15} ${hy + 11} L${hx + 15} ${hy + 11}`, '#8a532b', 1.6) +
    `<rect x="${hx - 3}" y="${hy + 9}" width="6" height="4.5" rx="1" fill="#ffcf3f" stroke="${OL}" stroke-width="1.2"/>`
  );
}

function music(x, y, s = 1, fill = '#ff7aa8') {
  return group(
    path('M0 0 L0 -14 L10 -17 L10 -3', 'none', ' stroke-width="2.2"') +
      ellipse(-2.5, 0.5, 3.6, 2.8, fill, ` stroke="${OL}" stroke-width="1.8" transform="rotate(-20 -2.5 0.5)"`) +
      ellipse(7.5, -2.5, 3.6, 2.8, fill, ` stroke="${OL}" stroke-width="1.8" transform="rotate(-20 7.5 -2.5)"`),
    `translate(${x} ${y}) scale(${s})`,
  );
}

function confetti() {
  const bits = [
    [14, 22, '#ffd54a', 20],
    [26, 10, '#6fd3a0', -30],
    [104, 16, '#6d7ff0', 40],
    [116, 40, '#ff7aa8', -15],
    [12, 46, '#ff8a4c', 60],
  ];
  return bits.map(([x, y, c, a]) => `<rect x="${x - 3}" y="${y - 1.8}" width="6" height="3.6" rx="1" fill="${c}" stroke="${OL}" stroke-width="1" transform="rotate(${a} ${x} ${y})"/>`).join('');
}

function motion(d) {
  return line(d, '#9aa6bd', 2);
}

// ---------------------------------------------------------------------------------------------
// Job tools for the two working states

function laptop(hard) {
  let s = '';
  s += path('M30 96 Q30 92 34 92 L94 92 Q98 92 98 96 L98 126 L30 126 Z', '#c3cad6');
  s += path('M26 124 L102 124 L104 130 L24 130 Z', '#9aa3b2');
  s += circle(64, 109, 5.2, '#ffffff', ' stroke-width="1.6"');
  s += path('M62 105 Q64 103 66 105', 'none', ' stroke-width="1.2"');
  if (hard) s += motion('M20 98 L12 96 M20 106 L10 106 M20 114 L12 116 M108 98 L116 96 M108 106 L118 106 M108 114 L116 116');
  return s;
}

function steeringWheel(angle) {
  return group(
    `<circle cx="0" cy="0" r="21" fill="none" stroke="${OL}" stroke-width="9.4"/>` +
      `<circle cx="0" cy="0" r="21" fill="none" stroke="#505b6e" stroke-width="5.6"/>` +
      line('M-19 4 L-6 2 M19 4 L6 2 M0 7 L0 20', OL, 6) +
      line('M-19 4 L-6 2 M19 4 L6 2 M0 7 L0 20', '#505b6e', 3) +
      circle(0, 2, 7, '#6a768c') +
      dot(0, 2, 2.4, '#ffcf3f'),
    `translate(64 112) rotate(${angle})`,
  );
}

function pan(hard) {
  let s = '';
  if (hard) {
    s += path('M48 122 Q50 114 54 118 Q56 110 60 116 Q64 106 68 116 Q72 110 74 118 Q78 114 80 122 Z', '#ff8a3d', ' stroke-width="1.6"');
  }
  s += line('M82 106 L98 102', OL, 6.4) + line('M82 106 L98 102', '#8d5a3b', 3.6);
  s += path('M40 104 Q40 116 62 116 Q84 116 84 104 Z', '#3d4350');
  s += ellipse(62, 104, 22, 5.6, '#545c6b', ` stroke="${OL}" stroke-width="${SW}"`);
  if (hard) {
    // the omelette flips in the air
    s += group(path('M-9 0 Q-10 -6 0 -6 Q10 -6 9 0 Q10 5 0 5 Q-10 5 -9 0 Z', '#ffffff', ' stroke-width="1.6"') + circle(0, 0, 3.4, '#ffc933', ' stroke-width="1.4"'), 'translate(60 84) rotate(-20)');
    s += line('M46 92 Q42 86 46 80 M76 92 Q80 86 76 80', '#9aa6bd', 1.8);
  } else {
    s += path('M52 103 Q52 99 60 99 Q70 99 70 103 Q70 107 60 107 Q52 107 52 103 Z', '#ffffff', ' stroke-width="1.5"') + circle(61, 103, 2.8, '#ffc933', ' stroke-width="1.3"');
  }
  return s;
}

function spatula(x, y) {
  return line(`M${x} ${y} L${x - 3} ${y - 18}`, OL, 5) + line(`M${x} ${y} L${x - 3} ${y - 18}`, '#8d5a3b', 2.6) + path(`M${x - 9} ${y - 18} L${x + 3} ${y - 19} L${x + 2} ${y - 30} L${x - 9} ${y - 29} Z`, '#c3cad6', ' stroke-width="1.8"');
}

function hammer(hx, hy, angle) {
  return group(
    line('M0 0 L0 -26', OL, 6.4) +
      line('M0 0 L0 -26', '#b07a4a', 3.6) +
      path('M-10 -34 L8 -34 Q12 -30 8 -26 L-10 -26 Z', '#7d8796'),
    `translate(${hx} ${hy}) rotate(${angle})`,
  );
}

function brick(x, y) {
  return path(`M${x} ${y} L${x + 22} ${y} L${x + 22} ${y + 11} L${x} ${y + 11} Z`, '#d9603b') + line(`M${x + 3} ${y + 5.5} L${x + 19} ${y + 5.5}`, '#b34a2b', 1.4);
}

function takeawayBag(cx, cy) {
  return (
    path(`M${cx - 9} ${cy - 14} Q${cx - 9} ${cy - 22} ${cx} ${cy - 22} Q${cx + 9} ${cy - 22} ${cx + 9} ${cy - 14}`, 'none', ' stroke-width="2.4"') +
    path(`M${cx - 16} ${cy - 14} L${cx + 16} ${cy - 14} L${cx + 18} ${cy + 14} L${cx - 18} ${cy + 14} Z`, '#ffc62e') +
    circle(cx, cy, 6, '#ffffff', ' stroke-width="1.6"') +
    line(`M${cx - 3} ${cy - 1} Q${cx} ${cy + 3} ${cx + 3} ${cy - 1}`, OL, 1.5)
  );
}

function phone(x, y, angle) {
  return `<rect x="${x - 4.5}" y="${y - 8}" width="9" height="16" rx="2" fill="#2b3140" stroke="${OL}" stroke-width="1.8" transform="rotate(${angle} ${x} ${y})"/>`;
}

function speech(x, y, text) {
  return (
    path(`M${x} ${y} L${x + 26} ${y} Q${x + 30} ${y} ${x + 30} ${y + 4} L${x + 30} ${y + 14} Q${x + 30} ${y + 18} ${x + 26} ${y + 18} L${x + 8} ${y + 18} L${x + 2} ${y + 24} L${x + 3} ${y + 18} Q${x - 4} ${y + 18} ${x - 4} ${y + 14} L${x - 4} ${y + 4} Q${x - 4} ${y} ${x} ${y} Z`, '#ffffff', ' stroke-width="1.8"') +
    text
  );
}

function chartBoard(x, y) {
  return (
    path(`M${x} ${y} L${x + 30} ${y} L${x + 30} ${y + 26} L${x} ${y + 26} Z`, '#ffffff') +
    `<rect x="${x + 4}" y="${y + 16}" width="5" height="7" fill="#6fd3a0"/>` +
    `<rect x="${x + 12}" y="${y + 11}" width="5" height="12" fill="#6fd3a0"/>` +
    `<rect x="${x + 20}" y="${y + 5}" width="5" height="18" fill="#6fd3a0"/>` +
    line(`M${x + 4} ${y + 13} L${x + 13} ${y + 7} L${x + 24} ${y + 3}`, '#e5484d', 2) +
    line(`M${x + 19} ${y + 2} L${x + 24} ${y + 3} L${x + 22} ${y + 8}`, '#e5484d', 2)
  );
}

// ---------------------------------------------------------------------------------------------
// Poses: arms, things held and effects, per state (and per job for the working states)

const DOWN_L = [SL, [32, 108], [36, 124]];
const DOWN_R = [SR, [96, 108], [92, 124]];

function workingPose(job, hard, sleeve) {
  const out = { front: '', over: '', fx: '', sleeves: '', hands: '' };
  let a;
  switch (job) {
    case 'office':
      a = arms([[SL, [30, 100], [46, 100]], [SR, [98, 100], [82, 100]]], sleeve);
      out.sleeves = a.sleeves;
      out.front = laptop(hard);
      break;
    case 'catering':
      a = arms([[SL, [28, 104], [34, 96]], [SR, [98, 104], [98, 102]]], sleeve);
      out.sleeves = a.sleeves;
      out.front = pan(hard) + spatula(34, 96);
      out.hands = a.hands;
      break;
    case 'construction':
      if (hard) {
        a = arms([[SL, [30, 108], [36, 122]], [SR, [108, 86], [104, 60]]], sleeve);
        out.sleeves = a.sleeves;
        out.front = hammer(104, 60, 30);
        out.fx = motion('M112 34 Q122 44 120 58 M106 30 Q118 36 122 48') + sparkle(120, 70, 5, '#ffffff');
      } else {
        a = arms([[SL, [30, 104], [40, 112]], [SR, [100, 104], [94, 108]]], sleeve);
        out.sleeves = a.sleeves;
        out.front = hammer(94, 108, 20) + brick(24, 104);
      }
      out.hands = a.hands;
      break;
    case 'delivery':
      a = arms([[SL, [34, 108], [50, 104]], [SR, [94, 108], [78, 104]]], sleeve);
      out.sleeves = a.sleeves;
      out.front = takeawayBag(64, 106);
      out.hands = a.hands;
      if (hard) out.fx = motion('M110 80 L124 80 M106 90 L122 90 M110 100 L124 100');
      break;
    case 'sales':
      if (hard) {
        a = arms([[SL, [30, 108], [38, 120]], [SR, [104, 96], [100, 84]]], sleeve);
        out.sleeves = a.sleeves;
        out.front = chartBoard(92, 58);
        out.fx = sparkle(118, 52, 5);
      } else {
        a = arms([[SL, [32, 108], [36, 124]], [SR, [104, 84], [88, 60]]], sleeve);
        out.sleeves = a.sleeves;
        out.over = phone(91, 56, 12);
        out.fx = speech(96, 14, line('M102 23 L104 23 M109 23 L111 23 M116 23 L118 23', OL, 2.6));
      }
      out.hands = a.hands;
      break;
    case 'transport':
      a = arms([[SL, [30, 108], [46, 100]], [SR, [98, 108], [82, 100]]], sleeve);
      out.sleeves = a.sleeves;
      out.front = steeringWheel(hard ? -16 : 0);
      out.hands = hard ? circle(45, 104, 5.4, SKIN) + circle(80, 96, 5.4, SKIN) : circle(46, 100, 5.4, SKIN) + circle(82, 100, 5.4, SKIN);
      if (hard) out.fx = motion('M16 96 L8 96 M18 108 L6 108 M16 120 L8 120');
      break;
  }
  if (hard) out.fx += sweat(94, 36) + sweat(34, 50, 0.8);
  return out;
}

function pose(job, kind, sleeve) {
  const out = { front: '', over: '', fx: '', sleeves: '', hands: '', headTransform: '' };
  let a;
  switch (kind) {
    case 'energetic':
      a = arms([[SL, [26, 100], [38, 112]], [SR, [108, 84], [104, 56], 6.2]], sleeve);
      out.fx = sparkle(18, 22, 7) + sparkle(110, 24, 6) + sparkle(24, 48, 4) + line('M96 40 L100 34 M104 44 L110 40 M92 34 L92 28', '#ffb300', 2.2);
      break;
    case 'hard':
    case 'working':
      return { ...out, ...workingPose(job, kind === 'hard', sleeve) };
    case 'fish':
      a = arms([DOWN_L, [SR, [106, 94], [102, 72]]], sleeve);
      out.over = fish(102, 72);
      out.fx = sweat(112, 102, 0.5) + sweat(96, 110, 0.4) + line('M16 30 q4 -4 8 0 t8 0 M18 40 q4 -4 8 0 t8 0', '#8fd3ff', 1.8);
      break;
    case 'eat':
      a = arms([[SL, [30, 108], [50, 106]], [SR, [102, 100], [82, 84]]], sleeve);
      out.over = bowl(58, 104) + line('M80 84 L66 68 M83 82 L70 66', OL, 4) + line('M80 84 L66 68 M83 82 L70 66', '#c98a53', 2) + dot(67, 67, 2.2, '#ffffff', ` stroke="${OL}" stroke-width="1"`);
      break;
    case 'asleep':
      a = arms([[SL, [36, 108], [60, 106]], [SR, [92, 108], [68, 106]]], sleeve);
      out.fx = sleepZ();
      out.headTransform = 'rotate(-13 64 78)';
      break;
    case 'sleepy':
      a = arms([DOWN_L, [SR, [104, 104], [96, 103]]], sleeve);
      out.front = mug(84, 104);
      out.fx = sweat(47, 50, 0.55) + line('M98 36 q3 -4 6 0 t6 0', '#9aa6bd', 2);
      break;
    case 'waiting':
      a = arms([[SL, [28, 98], [30, 101]], DOWN_R], sleeve);
      out.front = handbag(30, 101);
      out.fx = alarmClock(106, 28, 15, 172, 300) + line('M86 44 L90 42 M88 50 L93 50', '#9aa6bd', 1.8);
      break;
    case 'tired':
      a = arms([[SL, [34, 110], [32, 126]], [SR, [94, 110], [96, 126]]], sleeve);
      out.fx = lowBattery(96, 16) + sweat(92, 42) + sweat(36, 56, 0.8);
      out.headTransform = 'translate(0 3) rotate(7 64 78)';
      break;
    case 'happy':
      a = arms([[SL, [20, 86], [24, 58], 6], [SR, [108, 86], [104, 58], 6]], sleeve);
      out.fx = confetti() + music(16, 36, 0.9) + music(106, 44, 0.8, '#6d7ff0') + sparkle(112, 14, 5);
      break;
  }
  out.sleeves = a.sleeves;
  out.hands = a.hands;
  return out;
}

// ---------------------------------------------------------------------------------------------

export function renderWorker({ job, pose: kind, female }) {
  if (!JOB[job]) throw new Error(`unknown job: ${job}`);
  if (!FACES[kind]) throw new Error(`unknown pose: ${kind}`);
  const p = pose(job, kind, JOB[job].sleeve);
  const hasHat = job === 'catering' || job === 'construction' || job === 'delivery' || job === 'transport';
  const headParts = hairBack(female) + head() + face(kind, female) + hairFront(female, hasHat) + hat(job);
  const body =
    (job === 'delivery' ? backBox() : '') +
    torso(job) +
    neck() +
    group(headParts, p.headTransform) +
    p.sleeves +
    p.front +
    p.hands +
    p.over +
    p.fx;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">${body}</svg>\n`;
}
