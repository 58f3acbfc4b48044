// The page script: draws the screens from the page state and wires the controls to the
// flows. All text goes in as text nodes, never as markup, so nothing that comes from the
// site or the scan can inject elements.

import { messages, pickLocale, saveLocale, t as translate, size as formatSize, ago as formatAgo, countdown }
    from "./messages.js";
import { icon } from "./icons.js";
import { createFlows } from "./flows.js";
import {
    specTiles,
    scannedAtLine,
    welcomeScanLine,
    syncLine,
    updateBanner,
    avatarInitial,
    noticeIcon,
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
function invoke(command, args) {
    try {
        const bridge = window.voxtane;
        return Promise.resolve(args === undefined ? bridge.invoke(command) : bridge.invoke(command, args));
    } catch (error) {
        return Promise.reject(error);
    }
}

const $ = (id) => document.getElementById(id);

// Element builder: attributes that are missing or false are skipped, "on…" adds a listener,
// true sets an empty attribute; children that are not nodes become text nodes.
function h(tag, attributes = {}, ...children) {
    const element = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes ?? {})) {
        if (value === undefined || value === null || value === false) continue;
        if (name === "class") element.className = Array.isArray(value) ? value.filter(Boolean).join(" ") : value;
        else if (name.startsWith("on")) element.addEventListener(name.slice(2), value);
        else if (value === true) element.setAttribute(name, "");
        else element.setAttribute(name, String(value));
    }
    for (const child of children.flat(Infinity)) {
        if (child === undefined || child === null || child === false) continue;
        element.append(child instanceof Node ? child : document.createTextNode(String(child)));
    }
    return element;
}

function button(label, { kind = "primary", icon: iconName, block, disabled, loading, onclick } = {}) {
    const classes = ["btn", `btn-${kind}`, block && "btn-block"];
    const glyph = loading ? icon("loader", "icon-sm spin") : iconName ? icon(iconName, "icon-sm") : null;
    return h(
        "button",
        { type: "button", class: classes, disabled: Boolean(disabled || loading), onclick },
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
    },
});
const state = flows.state;

// Each screen has its own notice box; the one of the screen showing now is used.
function showNotice(kind, message) {
    clearNotices();
    const box = $(state.local.linked ? "notice" : "welcome-notice");
    box.replaceChildren(icon(noticeIcon(kind), "icon-sm"), h("span", {}, message));
    box.className = `notice notice-${kind}`;
    box.hidden = false;
}

function clearNotices() {
    $("notice").hidden = true;
    $("welcome-notice").hidden = true;
}

function bindStatic() {
    document.title = state.info.platformName;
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
    const view = updateBanner(state.update, state.updateState, state.info, text);
    if (!view) {
        banner.hidden = true;
        banner.replaceChildren();
        return;
    }
    banner.replaceChildren(
        h("div", { class: "update-text" }, icon(view.icon, "icon-sm"), h("span", {}, view.text)),
        view.button && button(view.button, { onclick: () => flows.installUpdate() }),
    );
    banner.hidden = false;
}

function renderRescan() {
    const rescan = $("rescan");
    rescan.replaceChildren(
        state.scanning ? icon("loader", "icon-sm spin") : icon("refresh", "icon-sm"),
        t(state.scanning ? "scanning" : "rescan"),
    );
    rescan.disabled = state.scanning;
}

function renderTiles() {
    const tiles = specTiles(state.local.snapshot, { os: state.info.os, scanning: state.scanning }, text);
    $("specs").replaceChildren(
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
                              h("div", { class: "spec-value" }, tile.value ?? t("unknown")),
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

function renderAccount() {
    const { local, busy, scanning, confirmUnlink } = state;
    const synced = Boolean(local.lastSyncAt);
    const line = syncLine(busy, local.lastSyncAt, text);
    const lineIcon = line.icon === "loader" ? icon("loader", "icon-sm spin") : line.icon && icon(line.icon, "icon-sm");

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
                  }),
                  button(t("unlinkNo"), { kind: "quiet", onclick: () => flows.askUnlink(false) }),
              ),
          )
        : button(t("unlink"), { kind: "quiet btn-danger", icon: "unplug", onclick: () => flows.askUnlink(true) });

    $("account").replaceChildren(
        h(
            "div",
            { class: "stack" },
            h(
                "div",
                { class: "who" },
                avatar(local.account),
                h(
                    "div",
                    {},
                    h("p", { class: "small muted" }, t("linkedAs")),
                    h("p", { class: "who-name" }, local.account?.displayName || state.info.platformName),
                ),
            ),
            h("p", { class: "sync-meta" }, lineIcon, line.text),
            synced && h("p", { class: "small muted" }, t("syncAuto")),
            !synced &&
                busy !== "sync" &&
                button(t("syncCta"), {
                    kind: "ghost",
                    icon: "refresh",
                    block: true,
                    disabled: !local.snapshot || scanning,
                    onclick: () => flows.sync({ quiet: false, successKey: "syncOk" }),
                }),
            button(t("openGames"), { icon: "external", block: true, onclick: () => flows.openGames() }),
        ),
        h("div", { class: "divider" }),
        unlinkRow,
    );
}

function linkCodeBlock(link) {
    return h(
        "div",
        { class: "stack" },
        h("p", { class: "small muted" }, t("codeLabel")),
        h("div", { class: "code" }, link.userCode),
        h("p", { class: "small muted" }, t("codeHelp")),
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
            button(t("reopen"), { kind: "ghost", icon: "external", onclick: () => flows.reopen() }),
            button(t("cancel"), { kind: "quiet", onclick: () => flows.cancelLink() }),
        ),
    );
}

function refreshCountdown() {
    const expires = $("expires");
    if (!expires || !state.link) return;
    expires.textContent = `· ${t("expiresIn", { time: countdown(state.link.expiresAt - Date.now()) })}`;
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
              }),
    );
    const line = welcomeScanLine(state.local, state.scanning, text);
    $("welcome-scan").replaceChildren(
        ...(line ? [icon(line.icon, line.icon === "loader" ? "icon-sm spin" : "icon-sm"), h("span", {}, line.text)] : []),
    );
    refreshCountdown();
}

function render() {
    document.documentElement.lang = locale;
    renderUpdate();
    bindStatic();
    $("scanned-at").textContent = scannedAtLine(state.local, state.scanning, text);
    renderRescan();
    const linked = Boolean(state.local.linked);
    $("welcome").hidden = linked;
    $("main").hidden = !linked;
    if (linked) {
        renderTiles();
        renderAccount();
    } else {
        renderWelcome();
    }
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
    $("rescan").addEventListener("click", () => flows.scan());
}

function start() {
    attachHandlers();
    flows.startUp();
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start, { once: true });
else start();
