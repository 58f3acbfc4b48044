// Focus. Renders rebuild controls, so focus follows a control's key (`data-key`, or the id
// of a fixed element) rather than the element: the same control gets it back after a
// rebuild, and when the control is gone, the user's next step gets it.

import { $, scrollBehavior } from "./dom.js";

let focusKey = null;
const NEXT_STEP = {
    connect: ["reopen"],
    reopen: ["connect", "#pc-title"],
    cancel: ["connect", "#pc-title"],
    unlink: ["keep"],
    keep: ["unlink"],
    "unlink-yes": ["connect", "unlink"],
    install: ["#update"],
    sync: ["games"],
};
// Where a control that is gone for good leaves focus: the start of the screen showing.
const SCREEN_START = ["connect", "#pc-title"];

function keyOf(element) {
    if (!(element instanceof HTMLElement)) return null;
    if (element.dataset.key) return element.dataset.key;
    return element.id ? `#${element.id}` : null;
}

function byKey(key) {
    if (key.startsWith("#")) return $(key.slice(1));
    return document.querySelector(`[data-key="${CSS.escape(key)}"]`);
}

function focusable(element) {
    return (
        Boolean(element) &&
        element.isConnected &&
        !element.disabled &&
        !element.closest("[hidden]") &&
        element.getClientRects().length > 0
    );
}

// Called after every render: puts focus back where the user had it, or on their next step.
export function settleFocus() {
    if (!focusKey) return;
    const active = document.activeElement;
    if (active && active !== document.body && focusable(active)) return;
    const candidates = [focusKey, ...(NEXT_STEP[focusKey] ?? [])];
    // A control still there but busy (disabled) gets focus back when it is free again.
    const last = byKey(focusKey);
    if (!last?.isConnected || last.closest("[hidden]")) candidates.push(...SCREEN_START);
    for (const key of candidates) {
        const target = byKey(key);
        if (!focusable(target)) continue;
        // Scrolled by hand, so that a small window brings the control into view (under the
        // sticky top bar's scroll padding) even when it is the same control, rebuilt lower down.
        target.focus({ preventScroll: true });
        target.scrollIntoView({ block: "nearest", behavior: scrollBehavior() });
        return;
    }
    // Neither the control nor its next step can take focus yet (a button busy for a moment):
    // the next render tries again.
}

export function trackFocus() {
    document.addEventListener("focusin", (event) => {
        focusKey = keyOf(event.target);
    });
    // With the pointer the user puts focus where they want it; nothing is restored for them.
    document.addEventListener(
        "pointerdown",
        () => {
            focusKey = null;
            delete document.documentElement.dataset.input;
        },
        true,
    );
    // Which hands drive the page decides whether focus shows (styles.css).
    document.addEventListener("keydown", () => (document.documentElement.dataset.input = "keys"), true);
}
