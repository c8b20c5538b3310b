// Placeholder entry until the app frame lands.
const root = document.getElementById('app');
if (root) root.textContent = '岚栖时钟';
