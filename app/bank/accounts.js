// The accounts script: called without arguments, it asks the bank again for the account list its
// main page loaded (the page's own request carries the session's parameters) and leaves the open
// current and savings accounts in window.__vornelokQuery for the runner's poll. It returns true
// at once.
() => {
  const LIST = "/api/common/v1/accounts_light_ib";
  const LOOKS = 40; // right after a login the main page may still be loading: 20 s in all
  const LOOK_PAUSE = 500;
  const KINDS = ["Current", "Saving"];
  const NO_LOGIN = "нет входа в Т-Банк — войдите в окне банка";

  const state = { done: false, value: null, error: null };
  window.__vornelokQuery = state;

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const textOf = (error) => (error && typeof error.message === "string" ? error.message : String(error));
  const listAddress = () => {
    const entry = performance.getEntriesByType("resource").find((resource) => String(resource.name).includes(LIST));
    return entry ? entry.name : null;
  };

  (async () => {
    try {
      let address = listAddress();
      for (let look = 0; address === null && look < LOOKS; look++) {
        await sleep(LOOK_PAUSE);
        address = listAddress();
      }
      if (address === null) throw new Error("главная страница банка не загрузила список счетов — войдите заново");
      const response = await fetch(address, { credentials: "include" });
      if (response.status === 401 || response.status === 403) throw new Error(NO_LOGIN);
      const answer = await response.json();
      if (answer?.resultCode !== "OK") throw new Error(`Т-Банк не отдал список счетов: ${answer?.resultCode}`);
      state.value = (answer.payload ?? [])
        .filter((account) => KINDS.includes(account.accountType) && account.status === "NORM")
        .map((account) => ({
          id: String(account.id),
          name: account.name == null ? "" : String(account.name),
          kind: account.accountType,
          currency: String(account.currency?.name ?? account.moneyAmount?.currency?.name ?? ""),
        }));
    } catch (error) {
      state.error = textOf(error);
    } finally {
      state.done = true;
    }
  })();
  return true;
}
