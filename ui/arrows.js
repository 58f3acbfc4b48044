// Focus moved by the arrow keys, to the nearest control in the direction pressed. A Steam
// Deck's d-pad sends the arrow keys in Desktop Mode (A is Enter, B is Escape), and the page
// is otherwise reachable only with Tab, which a d-pad has not got.

import { scrollBehavior } from "./dom.js";

// The axis each key moves along, and which way.
const DIRECTIONS = {
    ArrowUp: { axis: "y", sign: -1 },
    ArrowDown: { axis: "y", sign: 1 },
    ArrowLeft: { axis: "x", sign: -1 },
    ArrowRight: { axis: "x", sign: 1 },
};

// What a d-pad can land on. Controls that use the arrows themselves are left out as targets
// only when they have focus (see `handleArrow`).
const CONTROLS = "button, a[href], input, select, textarea, summary, [tabindex]:not([tabindex='-1'])";

// A box's edges along one axis.
const span = (rect, axis) => (axis === "x" ? [rect.left, rect.right] : [rect.top, rect.bottom]);
const centre = (rect, axis) => {
    const [start, end] = span(rect, axis);
    return (start + end) / 2;
};

// The gap between two ranges, 0 when they overlap.
function gap([startA, endA], [startB, endB]) {
    return Math.max(0, startB - endA, startA - endB);
}

// The candidate (`{ rect }`, rects as getBoundingClientRect gives them) nearest to `from` in
// the direction of `key`, or null. Only boxes that lie further that way count; among them the
// distance along the way counts once and the distance across it twice, so that the control
// straight ahead wins over a nearer one off to the side, as in the CSS spatial navigation draft.
export function nearestInDirection(from, candidates, key) {
    const direction = DIRECTIONS[key];
    if (!direction) return null;
    const { axis, sign } = direction;
    const across = axis === "x" ? "y" : "x";
    const [fromStart, fromEnd] = span(from, axis);
    let best = null;
    let bestScore = Infinity;
    for (const candidate of candidates) {
        const rect = candidate.rect;
        const [start, end] = span(rect, axis);
        const ahead = sign > 0 ? start >= fromStart + 1 && end > fromEnd : end <= fromEnd - 1 && start < fromStart;
        if (!ahead || centre(rect, axis) * sign <= centre(from, axis) * sign) continue;
        const along = sign > 0 ? Math.max(0, start - fromEnd) : Math.max(0, fromStart - end);
        const sideways = gap(span(from, across), span(rect, across));
        // Equal scores go to the box whose centre lines up best, then to the first in the page.
        const score = along + 2 * sideways + Math.abs(centre(rect, across) - centre(from, across)) / 1000;
        if (score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

function usable(element) {
    return !element.disabled && !element.closest("[hidden], [inert]") && element.getClientRects().length > 0;
}

// Where arrows move the caret or a value, they stay with the control.
function keepsArrows(element) {
    if (!(element instanceof HTMLElement)) return false;
    if (element.isContentEditable) return true;
    if (element.tagName === "TEXTAREA" || element.tagName === "SELECT") return true;
    if (element.tagName !== "INPUT") return false;
    return !["button", "checkbox", "radio", "submit", "reset"].includes(element.type);
}

// Handles an arrow key: moves focus within the open dialog, else the page, and answers
// whether it did. With nothing focused, the first control on screen takes focus.
export function handleArrow(event) {
    if (!DIRECTIONS[event.key] || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return false;
    const active = document.activeElement;
    if (keepsArrows(active)) return false;
    const scope = document.querySelector("dialog[open]") ?? document;
    const controls = [...scope.querySelectorAll(CONTROLS)].filter(usable);
    const here = active && active !== document.body && scope.contains(active) ? active : null;
    let target;
    if (!here) {
        target = controls.find((element) => element.getBoundingClientRect().bottom > 0) ?? controls[0];
    } else {
        const candidates = controls
            .filter((element) => element !== here && !here.contains(element))
            .map((element) => ({ element, rect: element.getBoundingClientRect() }));
        target = nearestInDirection(here.getBoundingClientRect(), candidates, event.key)?.element;
    }
    // Nothing further that way: the page scrolls as it would without this, to show what is left.
    if (!target) return false;
    target.focus({ preventScroll: true });
    target.scrollIntoView({ block: "nearest", inline: "nearest", behavior: scrollBehavior() });
    return true;
}
