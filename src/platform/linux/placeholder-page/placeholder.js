// Stands in for the page until renderer/ has been built: shows the engine's state and keeps
// the title bar's buttons working.
const shell = window.__VORLA_SHELL__;
const state = document.getElementById('state');
const show = (value) => { state.textContent = JSON.stringify(value, null, 2); };
if (shell && shell.marker === 'vorla-shell-1') {
  shell.listen('macro-status', show);
  shell.invoke('get_state').then(show, (failure) => { state.textContent = String(failure); });
  for (const [id, command] of [['minimize', 'win_minimize'], ['maximize', 'win_maximize'],
    ['close', 'win_close']]) {
    document.getElementById(id).addEventListener('click', () => {
      shell.invoke(command).catch(() => {});
    });
  }
} else {
  state.textContent = 'Not running inside the program.';
}
