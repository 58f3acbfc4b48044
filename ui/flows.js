// The page's state and everything that changes it: start-up, scan, link, sync, unlink and
// update install. Nothing here touches the document; drawing is the `ui` object's job
// (render, notices, countdown), and the program is reached only through `invoke`, so the
// flows can run against a scripted bridge and a hand-driven clock.

import {
    DEFAULT_INFO,
    EMPTY_LOCAL,
    errorNotice,
    gpuUnratedAfterSync,
    syncSuccessKey,
    installFailure,
    isBrowserFailure,
    keyringTrouble,
    linkEndKey,
    mergeRefreshed,
    discoverPath,
} from "./view-model.js";

const TICK_MS = 1000;
// A site may answer with an interval of 0; polling back to back for minutes would hammer it.
const MIN_POLL_MS = 1000;
// And with a huge one: a timer of 2^31 ms or more fires at once, so the page would poll in a
// loop. A minute between polls is already slow for a code that lives a few minutes.
const MAX_POLL_MS = 60_000;
// A profile that could not be sent is tried again while the window is open: first after a
// minute, then twice as long each time up to a quarter of an hour, and at once when the
// desktop says the network is back. The site never hears from this PC more than once a minute.
const RETRY_FIRST_MS = 60_000;
const RETRY_MAX_MS = 15 * 60_000;
// Failures that may pass by themselves; anything else waits for the user.
const PASSING_FAILURES = new Set(["network", "server"]);

export const systemClock = {
    now: () => Date.now(),
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (id) => globalThis.clearTimeout(id),
    setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
    clearInterval: (id) => globalThis.clearInterval(id),
};

// ui: { render(), notice(kind, key, vars, locale), clearNotices(), tick(), times() }
// `times()` answers the relative times the page shows now, as one text: `refreshTimes`, which
// the page calls once a minute, renders only when it differs from what the last render showed.
export function createFlows({ invoke, ui, getLocale, clock = systemClock }) {
    const state = {
        info: { ...DEFAULT_INFO },
        local: { ...EMPTY_LOCAL },
        scanning: false,
        scanDone: Promise.resolve(),
        link: null,
        busy: null,
        confirmUnlink: false,
        pollTimer: null,
        tickTimer: null,
        update: null,
        updateState: "idle",
        // Why the last install failed, in the program's words; null before any failure.
        updateFailure: null,
        // True while the newest scan has not reached the site and a retry is planned.
        sendPending: false,
    };
    // Sends run one after another, never side by side: each waits for the one before.
    let sendChain = Promise.resolve();
    let retryTimer = null;
    let retryWait = RETRY_FIRST_MS;

    let shownTimes = null;
    const render = () => {
        ui.render();
        shownTimes = ui.times?.() ?? null;
    };

    function refreshTimes() {
        if ((ui.times?.() ?? null) !== shownTimes) render();
    }

    function showError(error) {
        const { kind, key, vars } = errorNotice(error, state.info.siteUrl);
        ui.notice(kind, key, vars);
    }

    // Loads the local state. While the keyring asks the user for its password, the page says
    // so, and the next call waits for the answer (on the program's side, not here).
    async function loadLocal() {
        state.local = await invoke("get_local_pc_profile");
        while (state.local.keyring === "asking" && !state.local.linked) {
            render();
            state.local = await invoke("get_local_pc_profile");
        }
    }

    async function startUp() {
        try {
            state.info = await invoke("app_info");
            try {
                await loadLocal();
            } catch (error) {
                showError(error);
            }
        } catch (error) {
            showError(error);
        }
        render();

        invoke("check_update").then(
            (update) => {
                state.update = update ?? null;
                render();
            },
            () => {},
        );

        // The stored snapshot shows at once; a fresh one follows, since the hardware may have
        // changed while the program was closed. Whether it goes to the site is decided once
        // the account's side is known (afterLocal).
        scan({ send: false });
        await afterLocal();
    }

    // The account's side of start-up, once the local state is known. A keyring that could not
    // be read leaves it for a retry: asking the site or the keyring again now would only ask
    // the user for the keyring's password a second time.
    async function afterLocal() {
        if (keyringTrouble(state.local)) return;
        try {
            const answer = await invoke("refresh_account");
            state.local = mergeRefreshed(state.local, answer);
        } catch (error) {
            showError(error);
        }
        render();

        // The site learns of the PC again only when its picture has gone stale: new hardware,
        // or a last send more than a day ago. The start-up scan goes first; start-up itself
        // does not wait for it.
        state.scanDone.then(() => {
            if (state.local.linked && state.local.snapshot) return sync({ quiet: true, onlyIfChanged: true });
        });
    }

    async function retryKeyring() {
        if (state.busy === "keyring") return;
        state.busy = "keyring";
        render();
        try {
            await loadLocal();
        } catch (error) {
            showError(error);
        } finally {
            state.busy = null;
            render();
        }
        await afterLocal();
    }

    // Starts a scan and returns at once; `scanDone` settles when it ends (it never rejects,
    // so whoever waits on it goes on after a failed scan too). A scan the user asked for is
    // sent when the PC is linked; the one at start-up leaves that to afterLocal.
    function scan({ send = true } = {}) {
        const run = (async () => {
            state.scanning = true;
            render();
            try {
                const snapshot = await invoke("scan_pc_hardware");
                // Patch the local state as it is now: start-up may have replaced it meanwhile.
                state.local = { ...state.local, snapshot };
            } catch (error) {
                showError(error);
            } finally {
                state.scanning = false;
                render();
            }
        })();
        state.scanDone = run;
        run.then(() => {
            // Linking was the user's consent to send the profile, so a scan they asked for goes out.
            if (send && state.local.linked && state.local.snapshot) return sync({ quiet: true });
        });
    }

    // Sends the profile, after any send still on its way. `onlyIfChanged` lets the program
    // skip it when the site already holds this PC as it is; `retry` marks a planned retry,
    // which raises no notice of its own: the account card says how things stand.
    function sync(options = {}) {
        const run = sendChain.then(() => sendNow(options));
        sendChain = run;
        return run;
    }

    async function sendNow({ quiet = false, successKey = "syncOk", onlyIfChanged = false, retry = false } = {}) {
        cancelRetry();
        const startLocale = getLocale();
        state.busy = "sync";
        render();
        try {
            const answer = await invoke(onlyIfChanged ? "sync_profile_if_changed" : "sync_profile");
            state.local = { ...state.local, lastSyncAt: answer.lastSyncAt ?? state.local.lastSyncAt };
            state.sendPending = false;
            retryWait = RETRY_FIRST_MS;
            state.busy = null;
            render();
            if (answer.sent === false) return;
            if (gpuUnratedAfterSync(answer, state.local.snapshot)) ui.notice("warn", "gpuUnrated", {});
            else if (!quiet) ui.notice("ok", syncSuccessKey(successKey, state.local.snapshot), {}, startLocale);
        } catch (error) {
            if (error?.code === "revoked") {
                state.sendPending = false;
                await reloadAfterRevoke();
                showError(error);
            } else if (PASSING_FAILURES.has(error?.code) && state.local.linked) {
                state.sendPending = true;
                scheduleRetry();
                // Quiet sends at start-up and retries do not shout: the card says it will try again.
                if (!retry && !onlyIfChanged) showError(error);
            } else {
                showError(error);
            }
        } finally {
            state.busy = null;
            render();
        }
    }

    function scheduleRetry() {
        cancelRetry();
        const wait = retryWait;
        retryWait = Math.min(retryWait * 2, RETRY_MAX_MS);
        retryTimer = clock.setTimeout(retrySend, wait);
    }

    function cancelRetry() {
        if (retryTimer !== null) clock.clearTimeout(retryTimer);
        retryTimer = null;
    }

    // What failed was the newest scan; asked "if changed", the program still sends it unless
    // the site already holds the same picture, in which case there is nothing left to do.
    function retrySend() {
        retryTimer = null;
        if (state.sendPending && state.local.linked) sync({ quiet: true, onlyIfChanged: true, retry: true });
    }

    // The desktop says the network is back: a planned retry need not wait out its timer.
    function networkBack() {
        if (retryTimer === null) return;
        cancelRetry();
        retrySend();
    }

    // The program has already forgotten the link; reload so the welcome screen comes back and
    // the warning lands there.
    async function reloadAfterRevoke() {
        try {
            state.local = await invoke("get_local_pc_profile");
        } catch {
            // The state file could not be read, but the link is gone all the same: do not keep
            // showing an account that no longer accepts this PC.
            state.local = { ...state.local, linked: false, account: null, lastSyncAt: null, tokenLocation: null };
        }
    }

    function stopLinkTimers() {
        if (state.pollTimer !== null) clock.clearTimeout(state.pollTimer);
        if (state.tickTimer !== null) clock.clearInterval(state.tickTimer);
        state.pollTimer = null;
        state.tickTimer = null;
    }

    // Waits the interval (`times` over after a network failure), kept between the floor and the
    // ceiling, and never past the code's expiry: the poll that then runs ends the link.
    function schedulePoll(link, times) {
        const interval = Math.min(Math.max((Number(link.interval) || 0) * 1000, MIN_POLL_MS), MAX_POLL_MS);
        const untilExpiry = Math.max(link.expiresAt - clock.now(), 0);
        state.pollTimer = clock.setTimeout(poll, Math.min(interval * times, untilExpiry));
    }

    async function startLink() {
        // One link at a time, also while an approved one is still being finished.
        if (state.busy === "link" || state.link) return;
        state.busy = "link";
        ui.clearNotices();
        render();
        try {
            const answer = await invoke("start_link", { locale: getLocale() });
            stopLinkTimers();
            state.link = {
                userCode: answer.userCode,
                verificationUrl: answer.verificationUrl ?? "",
                // The link works without a browser: the page then asks the user to open the address.
                browserOpened: answer.browserOpened !== false,
                copied: false,
                expiresAt: clock.now() + answer.expiresIn * 1000,
                interval: answer.interval,
            };
            state.tickTimer = clock.setInterval(tick, TICK_MS);
            schedulePoll(state.link, 1);
            if (answer.dataFolderMadePrivate === true) ui.notice("ok", "dataFolderMadePrivate", {});
        } catch (error) {
            showError(error);
        } finally {
            state.busy = null;
            render();
        }
    }

    // Once the countdown has run out the code is dead: end the link now rather than leave
    // "0:00" and live buttons until the next poll.
    function tick() {
        if (state.link && clock.now() >= state.link.expiresAt) endLink("warn", "linkExpired");
        else ui.tick();
    }

    async function poll() {
        state.pollTimer = null;
        const link = state.link;
        if (!link) return;
        // As the countdown does: at its expiry time the code is already dead.
        if (clock.now() >= link.expiresAt) {
            endLink("warn", "linkExpired");
            return;
        }
        let answer;
        try {
            answer = await invoke("poll_link");
        } catch (error) {
            // A cancel (or a new link) while the poll was on its way: its outcome is moot.
            if (state.link !== link) return;
            if (error?.code === "network") {
                // The site may be down for a moment; keep waiting, more slowly, until expiry.
                schedulePoll(link, 2);
            } else {
                endLink();
                showError(error);
            }
            return;
        }
        if (state.link !== link) return;
        const status = answer?.status;
        if (status === "pending") {
            schedulePoll(link, 1);
        } else if (status === "approved") {
            // The welcome screen stays until the scan and the reload are done: keep its connect
            // button busy meanwhile, or a click would start a second link behind the main screen.
            state.busy = "link";
            endLink();
            // Send the finished scan's profile, not whatever the store held before it.
            await state.scanDone;
            try {
                state.local = await invoke("get_local_pc_profile");
            } catch (error) {
                showError(error);
            }
            state.busy = null;
            render();
            if (state.local.snapshot) await sync({ quiet: false, successKey: "linkedOk" });
        } else {
            endLink("warn", linkEndKey(status));
        }
    }

    function endLink(kind, key) {
        stopLinkTimers();
        state.link = null;
        if (key) ui.notice(kind, key, {});
        render();
    }

    function cancelLink() {
        invoke("cancel_link").catch(() => {});
        endLink();
    }

    async function reopen() {
        const link = state.link;
        try {
            await invoke("open_verification");
        } catch (error) {
            if (!isBrowserFailure(error) || !link || state.link !== link) return showError(error);
            // The code is still good: point at the address shown with it.
            link.browserOpened = false;
            ui.notice("warn", "browserFailed", { address: link.verificationUrl });
            render();
        }
    }

    async function openGames() {
        const path = discoverPath(getLocale());
        try {
            await invoke("open_site", { path });
        } catch (error) {
            if (!isBrowserFailure(error)) return showError(error);
            ui.notice("warn", "browserFailed", { address: `${state.info.siteUrl}${path}` });
        }
    }

    // The site's home page, from the About dialog.
    async function openSiteHome() {
        try {
            await invoke("open_site", { path: "/" });
        } catch (error) {
            if (!isBrowserFailure(error)) return showError(error);
            ui.notice("warn", "browserFailed", { address: state.info.siteUrl });
        }
    }

    // Escape backs out of what waits on the user: a link code (as Cancel does), else the
    // unlink question (as Keep does). Answers whether it did anything.
    function escape() {
        if (state.link) {
            cancelLink();
            return true;
        }
        if (state.confirmUnlink && state.busy !== "unlink") {
            askUnlink(false);
            return true;
        }
        return false;
    }

    // Marks the address as copied; the button says so until the link ends.
    function copiedAddress() {
        if (!state.link) return;
        state.link.copied = true;
        render();
    }

    function askUnlink(open) {
        state.confirmUnlink = open;
        render();
    }

    async function unlink() {
        state.busy = "unlink";
        render();
        try {
            state.local = await invoke("unlink");
            state.confirmUnlink = false;
            state.sendPending = false;
            cancelRetry();
            ui.clearNotices();
            // The screen changes back to the welcome one; say why, so that it
            // does not look like a fault.
            ui.notice("ok", "unlinkedOk", {});
        } catch (error) {
            showError(error);
        } finally {
            state.busy = null;
            render();
        }
    }

    async function installUpdate() {
        state.updateState = "installing";
        render();
        try {
            await invoke("install_update");
            // On success the program restarts itself; nothing more to do here.
        } catch (error) {
            state.updateState = "failed";
            state.updateFailure = installFailure(error);
            // An attempt uses up the pending update; look again so a retry has one to install.
            try {
                const found = await invoke("check_update");
                if (found) state.update = found;
            } catch {
                // Keep the old update: the banner still offers the retry.
            }
            render();
        }
    }

    return {
        state,
        // What the flows take for the time now: the countdown reads it too.
        now: () => clock.now(),
        showError,
        refreshTimes,
        startUp,
        retryKeyring,
        scan,
        sync,
        networkBack,
        startLink,
        poll,
        endLink,
        cancelLink,
        reopen,
        openGames,
        openSiteHome,
        escape,
        copiedAddress,
        askUnlink,
        unlink,
        installUpdate,
    };
}
