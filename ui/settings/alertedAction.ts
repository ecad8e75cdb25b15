// How the settings pages report an action: an alert on success (when there is one to show), and on
// failure the error's text in the console and the page's failure alert. Only the error text is
// logged, never the record or the arguments the action sent: those may hold tokens.

export async function runAlerted(what: string, action: () => Promise<unknown>, alerts: { done?: string; failed: string }): Promise<void> {
  try {
    await action();
    if (alerts.done) window.alert(alerts.done);
  } catch (error) {
    console.error(`${what} failed:`, String(error));
    window.alert(alerts.failed);
  }
}
