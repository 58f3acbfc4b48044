// The page script: draws the screens from the page state and wires the controls to the
// flows. Elements are built with dom.js, so all text goes in as text nodes.

import {
    messages,
    pickLocale,
    saveLocale,
    t as translate,
    size as formatSize,
    ago as formatAgo,
    countdown,
} from "./messages.js";
import { icon } from "./icons.js";
import { createFlows } from "./flows.js";
import { invokeThrough } from "./bridge.js";
import { $, h, scrollBehavior } from "./dom.js";
import { settleFocus, trackFocus } from "./focus.js";
import { handleArrow } from "./arrows.js";
import {
    specTiles,
    scannedAtLine,
    welcomeScanLine,
    syncLine,
    updateBanner,
    avatarInitial,
    noticeIcon,
    neverSentKey,
    aboutFileKey,
    siteWithoutScheme,
    keyringTrouble,
} from "./view-model.js";

let locale = pickLocale();

const t = (key, vars) => translate(locale, key, vars);
const text = {
    t,
    size: (mb) => formatSize(locale, mb),
    ago: (ms) => formatAgo(locale, ms),
};

// Every failure reaches the page as a rejected promise, even a bridge that is missing or
// throws, so that each flow's error display sees it.
const invoke = (command, args) => invokeThrough(() => window.voxtane, command, args);

// `key` names the control across renders, so that focus stays on it when it is rebuilt.
function button(label, { kind = "primary", icon: iconName, block, disabled, loading, onclick, key } = {}) {
    const classes = ["btn", `btn-${kind}`, block && "btn-block"];
    const glyph = loading ? icon("loader", "icon-sm spin") : iconName ? icon(iconName, "icon-sm") : null;
    return h(
        "button",
        { type: "button", class: classes, disabled: Boolean(disabled || loading), onclick, "data-key": key },
        glyph,
        label,
    );
}

const flows = createFlows({
    invoke,
    getLocale: () => locale,
    ui: {
        render: () => render(),
        notice: (kind, key, vars, noticeLocale) => showNotice(kind, translate(noticeLocale ?? locale, key, vars)),
        clearNotices: () => clearNotices(),
        tick: () => refreshCountdown(),
        times: () => shownTimes(),
    },
});
const state = flows.state;

// Screen reader announcements go through regions that are always rendered: a region that
// is filled while hidden and then shown is rarely read out. The text is set a moment after
// clearing, so the same text said twice is read twice.
let announceTimer = null;
function announce(message, { urgent = false } = {}) {
    const polite = $("announce");
    const alert = $("announce-alert");
    clearTimeout(announceTimer);
    polite.textContent = "";
    alert.textContent = "";
    announceTimer = setTimeout(() => ((urgent ? alert : polite).textContent = message), 100);
}

// Each screen has its own notice box; the one of the screen showing now is used.
let noticeToReveal = null;
function showNotice(kind, message) {
    clearNotices();
    const box = $(state.local.linked ? "notice" : "welcome-notice");
    box.replaceChildren(icon(noticeIcon(kind), "icon-sm"), h("span", {}, message));
    box.className = `notice notice-${kind}`;
    box.hidden = false;
    announce(message, { urgent: kind === "error" });
    noticeToReveal = box;
    revealNotice();
}

// A notice below the fold (the one-column layout) is scrolled into view; one shown for a
// screen that a render has yet to show waits for that render.
function revealNotice() {
    const box = noticeToReveal;
    if (!box || box.hidden || box.getClientRects().length === 0) return;
    noticeToReveal = null;
    box.scrollIntoView({ block: "nearest", behavior: scrollBehavior() });
}

function clearNotices() {
    $("notice").hidden = true;
    $("welcome-notice").hidden = true;
    noticeToReveal = null;
}

// Replaces an element's content only when what it shows changes: live regions are read out
// at every change, and a render that rebuilds them unchanged would repeat them.
function showOnce(element, signature, build) {
    if (element.dataset.shown === signature) return false;
    element.dataset.shown = signature;
    element.replaceChildren(...build());
    return true;
}

function bindStatic() {
    document.title = state.info.platformName;
    // The token's sentence follows where the program keeps it (keyring or file).
    for (const element of document.querySelectorAll('[data-t^="neverBody"]')) {
        element.dataset.t = neverSentKey(state.local, state.info.flatpak === true);
    }
    for (const element of document.querySelectorAll("[data-t]")) element.textContent = t(element.dataset.t);
    for (const element of document.querySelectorAll("[data-brand]")) element.textContent = state.info.platformName;
    for (const element of document.querySelectorAll("[data-icon]")) {
        if (!element.firstChild) element.append(icon(element.dataset.icon));
    }
    for (const element of document.querySelectorAll("[data-lang]")) {
        element.setAttribute("aria-pressed", element.dataset.lang === locale ? "true" : "false");
    }
}

function renderUpdate() {
    const banner = $("update");
    const view = updateBanner(state.update, state.updateState, state.info, text, state.updateFailure);
    if (!view) {
        banner.hidden = true;
        banner.replaceChildren();
        delete banner.dataset.shown;
        return;
    }
    const appearing = banner.hidden;
    // Release notes are the publisher's plain text: they go in as a text node, never as markup.
    const changed = showOnce(banner, JSON.stringify(view), () =>
        [
            h(
                "div",
                { class: "update-text" },
                icon(view.icon, "icon-sm"),
                h("div", {}, h("span", {}, view.text), view.notes && h("p", { class: "update-notes" }, view.notes)),
            ),
            view.button && button(view.button, { key: "install", onclick: () => flows.installUpdate() }),
        ].filter(Boolean),
    );
    banner.hidden = false;
    // The banner speaks for itself when its text changes; its first showing is announced.
    if (changed && appearing) announce(view.text);
}

// The scan's time line and its "Scan again" button stand on both screens and say the same.
function renderScanHead() {
    for (const id of ["scanned-at", "welcome-scanned-at"]) {
        $(id).textContent = scannedAtLine(state.local, state.scanning, text);
    }
    for (const id of ["rescan", "welcome-rescan"]) {
        const rescan = $(id);
        rescan.replaceChildren(
            state.scanning ? icon("loader", "icon-sm spin") : icon("refresh", "icon-sm"),
            t(state.scanning ? "scanning" : "rescan"),
        );
        rescan.disabled = state.scanning;
    }
}

// The same six tiles on both screens: on the welcome screen they show what linking will send.
function renderTiles(containerId) {
    const tiles = specTiles(state.local.snapshot, { scanning: state.scanning }, text);
    $(containerId).replaceChildren(
        ...tiles.map((tile) =>
            h(
                "div",
                { class: ["spec", tile.primary && "spec-primary", tile.missing && "spec-missing"] },
                h("span", { class: "spec-icon" }, icon(tile.icon)),
                h(
                    "div",
                    { class: "spec-body" },
                    h("div", { class: "spec-label" }, t(tile.label)),
                    tile.placeholder
                        ? h("div", { class: "skeleton" })
                        : [
                              h("div", { class: "spec-value" }, tile.value ?? tile.unknown),
                              tile.sub && h("div", { class: "spec-sub" }, tile.sub),
                          ],
                ),
            ),
        ),
    );
}

function avatar(account) {
    const initial = avatarInitial(account?.displayName);
    const fallback = () => h("span", { class: "avatar" }, initial);
    if (!account?.avatarUrl) return fallback();
    const image = h("img", { class: "avatar", src: account.avatarUrl, alt: "" });
    image.addEventListener("error", () => image.replaceWith(fallback()), { once: true });
    return image;
}

// The sync line is a live region, so it stays in the document across renders and changes
// only when its text does.
const syncMeta = h("p", { class: "sync-meta", role: "status" });

function renderAccount() {
    const { local, busy, scanning, confirmUnlink } = state;
    const synced = Boolean(local.lastSyncAt) && !state.sendPending;
    const line = syncLine(busy, local.lastSyncAt, text, state.sendPending);
    showOnce(syncMeta, `${line.icon}|${line.text}`, () =>
        [
            line.icon === "loader" ? icon("loader", "icon-sm spin") : line.icon && icon(line.icon, "icon-sm"),
            line.text,
        ].filter(Boolean),
    );

    const unlinkRow = confirmUnlink
        ? h(
              "div",
              { class: "stack" },
              h("p", { class: "small" }, t("unlinkConfirm")),
              h(
                  "div",
                  { class: "row" },
                  button(t("unlinkYes"), {
                      kind: "ghost",
                      loading: busy === "unlink",
                      onclick: () => flows.unlink(),
                      key: "unlink-yes",
                  }),
                  button(t("unlinkNo"), { kind: "quiet", onclick: () => flows.askUnlink(false), key: "keep" }),
              ),
          )
        : button(t("unlink"), {
              kind: "quiet btn-danger",
              icon: "unplug",
              onclick: () => flows.askUnlink(true),
              key: "unlink",
          });

    const who = h(
        "div",
        { class: "who" },
        avatar(local.account),
        h(
            "div",
            {},
            h("p", { class: "small muted" }, t("linkedAs")),
            // Isolated, so that direction marks in the name cannot reorder the text around it.
            h("p", { class: "who-name" }, h("bdi", {}, local.account?.displayName || state.info.platformName)),
        ),
    );
    const device = deviceNameLine();
    const below = [
        synced && h("p", { class: "small muted" }, t("syncAuto")),
        !synced &&
            busy !== "sync" &&
            button(t("syncCta"), {
                kind: "ghost",
                icon: "refresh",
                block: true,
                disabled: !local.snapshot || scanning,
                onclick: () => flows.sync({ quiet: false, successKey: "syncOk" }),
                key: "sync",
            }),
        button(t("openGames"), { icon: "external", block: true, onclick: () => flows.openGames(), key: "games" }),
    ].filter(Boolean);

    // Everything around the sync line is rebuilt; the line itself never leaves the document.
    const account = $("account");
    let stack = syncMeta.parentElement;
    if (!stack || stack.parentElement !== account) {
        stack = h("div", { class: "stack" }, syncMeta);
        account.replaceChildren(stack);
    }
    for (const element of [...stack.children]) if (element !== syncMeta) element.remove();
    syncMeta.before(who, ...(device ? [device] : []));
    syncMeta.after(...below);
    for (const element of [...account.children]) if (element !== stack) element.remove();
    account.append(h("div", { class: "divider" }), unlinkRow);
}

// The name the account lists this PC under: the exact one linking sends, shown before it is.
function deviceNameLine() {
    const name = state.info.deviceName;
    if (!name) return null;
    return h("p", { class: "small muted device-name" }, t("deviceName", { name }));
}

// Copies the verification address. The clipboard interface needs a secure page, which
// the web view may not count this one as; selecting the text and copying it works anyway.
async function copyAddress(element) {
    const address = element.textContent;
    try {
        await navigator.clipboard.writeText(address);
    } catch {
        const range = document.createRange();
        range.selectNodeContents(element);
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        const done = document.execCommand("copy");
        selection.removeAllRanges();
        if (!done) return;
    }
    flows.copiedAddress();
}

function verifyAddressRow(link) {
    if (!link.verificationUrl) return null;
    const address = h("span", { id: "verify-address", class: "verify-address" }, link.verificationUrl);
    return h(
        "div",
        { class: "verify" },
        h("p", { class: "small muted", id: "verify-label" }, t("verifyAddress")),
        h(
            "div",
            { class: "verify-row" },
            address,
            button(t(link.copied ? "copied" : "copy"), {
                kind: "ghost btn-sm",
                icon: link.copied ? "check" : null,
                onclick: () => copyAddress(address),
                key: "copy",
            }),
        ),
    );
}

function linkCodeBlock(link) {
    return h(
        "div",
        { class: "stack" },
        h("p", { class: "small muted" }, t("codeLabel")),
        h("div", { class: "code" }, link.userCode),
        h("p", { class: "small muted", id: "code-help" }, t(link.browserOpened ? "codeHelp" : "codeHelpNoBrowser")),
        verifyAddressRow(link),
        h(
            "div",
            { class: "waiting" },
            icon("loader", "icon-sm spin"),
            h("span", {}, t("waiting")),
            h("span", { id: "expires", class: "small" }),
        ),
        h(
            "div",
            { class: "row" },
            // Without a browser the same button is a new try at starting one.
            button(t(link.browserOpened ? "reopen" : "reopenBrowser"), {
                kind: "ghost",
                icon: "external",
                onclick: () => flows.reopen(),
                key: "reopen",
            }),
            button(t("cancel"), { kind: "quiet", onclick: () => flows.cancelLink(), key: "cancel" }),
        ),
    );
}

function refreshCountdown() {
    const expires = $("expires");
    if (!expires || !state.link) return;
    // The same clock as the expiry, so the countdown reaches zero when the link ends.
    expires.textContent = `· ${t("expiresIn", { time: countdown(state.link.expiresAt - flows.now()) })}`;
}

function renderWelcome() {
    $("welcome-lede").textContent = t("welcomeLede", { brand: state.info.platformName });
    $("welcome-action").replaceChildren(
        state.link
            ? linkCodeBlock(state.link)
            : button(t(state.busy === "link" ? "connecting" : "welcomeCta"), {
                  kind: "primary btn-lg",
                  icon: "link",
                  block: true,
                  loading: state.busy === "link",
                  onclick: () => flows.startLink(),
                  key: "connect",
              }),
    );
    // A live region: changed only when its text changes.
    const line = welcomeScanLine(state.local, state.scanning, text);
    showOnce($("welcome-scan"), line ? `${line.icon}|${line.text}` : "", () =>
        line ? [icon(line.icon, line.icon === "loader" ? "icon-sm spin" : "icon-sm"), h("span", {}, line.text)] : [],
    );
    renderTiles("welcome-specs");
    $("welcome-device").replaceChildren(...[deviceNameLine()].filter(Boolean));
    refreshCountdown();
}

// Shown in place of both screens while the keyring asks for its password or could not be read.
function renderKeyring(trouble) {
    const asking = trouble === "asking";
    $("keyring-title").textContent = t(asking ? "keyringAskingTitle" : "keyringUnreadableTitle");
    $("keyring-text").textContent = t(asking ? "keyringAsking" : "keyringUnreadable");
    $("keyring-action").replaceChildren(
        asking
            ? h("div", { class: "waiting", role: "status" }, icon("loader", "icon-sm spin"))
            : button(t("keyringRetry"), {
                  kind: "primary",
                  icon: "refresh",
                  loading: state.busy === "keyring",
                  onclick: () => flows.retryKeyring(),
                  key: "keyring-retry",
              }),
    );
}

function render() {
    document.documentElement.lang = locale;
    renderUpdate();
    bindStatic();
    renderScanHead();
    const linked = Boolean(state.local.linked);
    const trouble = keyringTrouble(state.local);
    $("keyring").hidden = !trouble;
    $("welcome").hidden = linked || Boolean(trouble);
    $("main").hidden = !linked;
    if (trouble) {
        renderKeyring(trouble);
    } else if (linked) {
        renderTiles("specs");
        renderAccount();
    } else {
        renderWelcome();
    }
    settleFocus();
    revealNotice();
}

// The relative times on screen now ("Scanned 5 min ago", "Sent just now"), as one text.
function shownTimes() {
    const times = [scannedAtLine(state.local, state.scanning, text)];
    if (state.local.linked) times.push(syncLine(state.busy, state.local.lastSyncAt, text, state.sendPending).text);
    return times.join("\n");
}

function switchLanguage(next) {
    if (!Object.hasOwn(messages, next)) return;
    locale = next;
    saveLocale(next);
    render();
}

function attachHandlers() {
    for (const element of document.querySelectorAll("[data-lang]")) {
        element.addEventListener("click", () => switchLanguage(element.dataset.lang));
    }
    for (const id of ["rescan", "welcome-rescan"]) $(id).addEventListener("click", () => flows.scan());
    $("about-open").addEventListener("click", () => openAbout());
    document.addEventListener("keydown", onKeyDown);
}

// F1 opens the About dialog, as Help does in programs with a menu; Escape steps back out of
// what is waiting on the user (a link code, the unlink question). The open dialog handles its
// own Escape. The arrows move between controls, for a d-pad.
function onKeyDown(event) {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    if (handleArrow(event)) {
        event.preventDefault();
    } else if (event.key === "F1") {
        event.preventDefault();
        openAbout();
    } else if (event.key === "Escape" && !$("about").open && flows.escape()) {
        event.preventDefault();
    }
}

// The About dialog: the program's name, version, licence and site, and the files it writes
// with their real places on this computer.
async function openAbout() {
    const dialog = $("about");
    if (dialog.open) return;
    let files = [];
    try {
        files = await invoke("app_files");
    } catch {
        // The list is a courtesy; the rest of the dialog still says what the program is.
    }
    if (dialog.open) return;
    const { platformName, siteUrl, version } = state.info;
    dialog.replaceChildren(
        h("h2", { id: "about-title" }, t("aboutTitle", { product: `${platformName} PC Check` })),
        version && h("p", { class: "muted" }, t("aboutVersion", { version })),
        h("p", { class: "small" }, t("aboutLicence", { brand: platformName })),
        siteUrl &&
            h(
                "p",
                { class: "small" },
                `${t("aboutSite")} `,
                h(
                    "a",
                    {
                        href: siteUrl,
                        onclick: (event) => {
                            event.preventDefault();
                            flows.openSiteHome();
                        },
                    },
                    siteWithoutScheme(siteUrl),
                ),
            ),
        files.length > 0 && h("h3", {}, t("aboutFiles")),
        files.length > 0 &&
            h(
                "dl",
                { class: "about-files" },
                files.map((file) => [h("dt", {}, t(aboutFileKey(file.kind))), h("dd", {}, h("bdi", {}, file.path))]),
            ),
        h("p", { class: "small muted" }, t("aboutShortcut")),
        h(
            "div",
            { class: "about-actions" },
            h(
                "button",
                { type: "button", class: "btn btn-primary", autofocus: true, onclick: () => dialog.close() },
                t("aboutClose"),
            ),
        ),
    );
    dialog.showModal();
}

const TIMES_MS = 60_000;

// The privacy note is written once in the page and shown on both screens.
function placePrivacyNotes() {
    const note = $("privacy").content;
    for (const slot of document.querySelectorAll("[data-privacy]")) slot.replaceChildren(note.cloneNode(true));
}

function start() {
    placePrivacyNotes();
    trackFocus();
    attachHandlers();
    flows.startUp();
    // WebKit raises "online" when the desktop's network monitor sees the network come back.
    window.addEventListener("online", () => flows.networkBack());
    // One timer for the relative times; it renders only when one of them changed.
    setInterval(() => flows.refreshTimes(), TIMES_MS);
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
else start();
