// The statement script: called with the jobs [{key, id, from, to}, …], it orders a statement
// («Справка о движении денежных средств») for each job through the bank's web API with the
// page's own session, downloads its PDF, and queues each result in window.__vornelok for the
// runner's poll. It returns true at once; the jobs run one after another.
(jobs) => {
  const API = "/api/supreme/cx-evolution-api/v3/documents/";
  const HEADERS = { "x-app-name": "supreme", "x-app-version": "1.0.0", "x-platform": "web", "content-type": "application/json" };
  const UUID = /[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/i;
  const LANGUAGE = "b577abdb-c75d-4abd-89c1-872b4b5ca0e2"; // «Русский» in the bank's form
  const RETRY_PAUSES = [3000, 8000, 15000];
  const JOB_PAUSE = 1500;
  const TEMPORARY = [429, 502, 503, 504]; // the gateway's "not yet" and "too often"
  const ATTEMPTS = 4;
  const SLICE = 0x8000;
  const NO_LOGIN = "нет входа в Т-Банк — войдите в окне банка";

  const state = { done: false, results: [], error: null };
  window.__vornelok = state;

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const textOf = (error) => (error && typeof error.message === "string" ? error.message : String(error));

  const base64 = (bytes) => {
    let chars = "";
    for (let at = 0; at < bytes.length; at += SLICE) chars += String.fromCharCode.apply(null, bytes.subarray(at, at + SLICE));
    return btoa(chars);
  };
  const param = (value) => encodeURIComponent(base64(new TextEncoder().encode(JSON.stringify(value))));

  // One GET under the API prefix, retried while the bank answers "not yet".
  const request = async (path) => {
    const short = path.split(/[?/]/)[0];
    const attempts = [];
    const failure = (reason) =>
      new Error(`${short}: ${reason}` + (attempts.length > 1 ? ` (попытки: ${attempts.join(", ")})` : ""));
    for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
      let response = null;
      try {
        response = await fetch(API + path, { headers: HEADERS, credentials: "include" });
      } catch {
        response = null;
      }
      if (response === null) {
        attempts.push("нет ответа");
        if (attempt === ATTEMPTS - 1) throw failure("нет ответа банка");
      } else {
        const status = response.status;
        if (status === 401 || status === 403) throw new Error(NO_LOGIN);
        if (status >= 200 && status < 300) return response;
        attempts.push(String(status));
        if (!TEMPORARY.includes(status)) throw failure(`ответ ${status}`);
        if (attempt === ATTEMPTS - 1) throw failure(`банк не успел ответить (${status}) — попробуйте позже`);
      }
      await sleep(RETRY_PAUSES[attempt]);
    }
    throw failure("нет ответа банка");
  };

  // The available balance at the start of the day, or null; only a missing login ends the job.
  const balanceOn = async (id, day) => {
    try {
      const response = await request(
        `get-available-balance?accountId=${encodeURIComponent(id)}&date=${encodeURIComponent(day)}`,
      );
      const balance = (await response.json())?.balance;
      return typeof balance === "number" && Number.isFinite(balance) ? balance : null;
    } catch (error) {
      if (textOf(error).includes("нет входа")) throw error;
      return null;
    }
  };

  const order = async (job, balance) => {
    const docParameters = [
      { name: "ACCOUNT_NUMBER", value: [job.id] },
      { name: "FLAG_STAMP", value: ["true"] },
      { name: "FLAG_PD", value: ["false"] },
      { name: "FLAG_RA", value: ["false"] },
      { name: "DOCUMENT_LANGUAGE", value: ["Русский"] },
      { name: "START_DATE", value: [job.from] },
      { name: "END_DATE", value: [job.to] },
      ...(balance === null
        ? [{ name: "OTB", value: ["false"] }]
        : [
            { name: "OTB", value: ["true"] },
            { name: "DATE_OTB_DDS", value: [job.to] },
            { name: "ACCOUNT_OTB", value: [String(balance)] },
          ]),
    ];
    const tecmParameters = {
      documentName: "funds_movement.pdf",
      documentType: "Справка о движении денежных средств",
      properties: [],
    };
    const extensionInfo = {
      accountNumber: job.id,
      taskType: "DOCUMENT_REQUEST",
      documentType: "movement_funds",
      language: LANGUAGE,
      flagStamp: "true",
      dateFrom: job.from,
      dateTo: job.to,
    };
    const query =
      `docParameters=${param(docParameters)}&tecmParameters=${param(tecmParameters)}` +
      `&template=${encodeURIComponent("/reports/IB/movement_funds")}&extensionInfo=${param(extensionInfo)}`;
    try {
      return await (await request(`generate-document?${query}`)).json();
    } catch (error) {
      throw new Error(`${textOf(error)} · ${balance === null ? "без остатка" : "с остатком"}`);
    }
  };

  const statement = async (job) => {
    const balance = await balanceOn(job.id, job.to);
    const ordered = await order(job, balance);
    const extensionId = String(ordered?.extensionId);
    if (!UUID.test(extensionId)) throw new Error("банк не вернул номер справки");
    // The preview is asked by the order's number: asked by the document's the bank answers 500.
    const preview = await (await request(`get-document-preview-and-name?extensionId=${encodeURIComponent(extensionId)}`)).json();
    const documentId = String(preview?.documentId);
    if (!UUID.test(documentId)) throw new Error("банк не вернул номер документа");
    const file = new Uint8Array(await (await request(`get-document-file/${encodeURIComponent(documentId)}.pdf`)).arrayBuffer());
    const magic = [0x25, 0x50, 0x44, 0x46, 0x2d]; // "%PDF-"
    if (file.length < magic.length || magic.some((byte, at) => file[at] !== byte)) throw new Error("банк вернул не PDF");
    return base64(file);
  };

  (async () => {
    try {
      for (let at = 0; at < jobs.length; at++) {
        const job = jobs[at];
        if (at > 0) await sleep(JOB_PAUSE);
        try {
          state.results.push({ key: job.key, ok: true, data: await statement(job) });
        } catch (error) {
          state.results.push({ key: job.key, ok: false, error: textOf(error) });
        }
      }
    } catch (error) {
      state.error = String(error);
    } finally {
      state.done = true;
    }
  })();
  return true;
}
