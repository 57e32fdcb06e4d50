// Niceties only: every page works the same without script.
document.addEventListener('DOMContentLoaded', () => {
  // A new day shows at once.
  const day = document.querySelector('#filter input[name=day]');
  if (day) day.addEventListener('change', () => day.form.submit());
  // A form is sent once, even when its button is pressed twice.
  for (const form of document.querySelectorAll('form[method=post]')) {
    form.addEventListener('submit', () => {
      for (const button of form.querySelectorAll('button')) button.disabled = true;
    });
  }
});
