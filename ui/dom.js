// Building and finding elements. All text goes in as text nodes, never as markup, so
// nothing that comes from the site or the scan can inject elements.

export const $ = (id) => document.getElementById(id);

// Element builder: attributes that are missing or false are skipped, "on…" adds a listener,
// true sets an empty attribute; children that are not nodes become text nodes.
export function h(tag, attributes = {}, ...children) {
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

const reducedMotion = () => window.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
// How scrolling into view moves: at once for users who asked for less motion.
export const scrollBehavior = () => (reducedMotion() ? "auto" : "smooth");
