// Line icons drawn as inline SVG. The geometry matches the site's icon set so that the
// program and the website look alike; each shape is [element, attributes] in drawing order.

const SVG_NS = "http://www.w3.org/2000/svg";

export const iconShapes = {
    gpu: [
        ["path", { d: "M2 17h18a2 2 0 0 0 2-2V7a2 2 0 0 0-2-2H2" }],
        ["path", { d: "M2 21V3" }],
        ["path", { d: "M7 17v3a1 1 0 0 0 1 1h5a1 1 0 0 0 1-1v-3" }],
        ["circle", { cx: "16", cy: "11", r: "2" }],
        ["circle", { cx: "8", cy: "11", r: "2" }],
    ],
    cpu: [
        ["path", { d: "M12 20v2" }],
        ["path", { d: "M12 2v2" }],
        ["path", { d: "M17 20v2" }],
        ["path", { d: "M17 2v2" }],
        ["path", { d: "M2 12h2" }],
        ["path", { d: "M2 17h2" }],
        ["path", { d: "M2 7h2" }],
        ["path", { d: "M20 12h2" }],
        ["path", { d: "M20 17h2" }],
        ["path", { d: "M20 7h2" }],
        ["path", { d: "M7 20v2" }],
        ["path", { d: "M7 2v2" }],
        ["rect", { x: "4", y: "4", width: "16", height: "16", rx: "2" }],
        ["rect", { x: "8", y: "8", width: "8", height: "8", rx: "1" }],
    ],
    memory: [
        ["path", { d: "M12 12v-2" }],
        ["path", { d: "M12 18v-2" }],
        ["path", { d: "M16 12v-2" }],
        ["path", { d: "M16 18v-2" }],
        ["path", { d: "M2 11h1.5" }],
        ["path", { d: "M20 18v-2" }],
        ["path", { d: "M20.5 11H22" }],
        ["path", { d: "M4 18v-2" }],
        ["path", { d: "M8 12v-2" }],
        ["path", { d: "M8 18v-2" }],
        ["rect", { x: "2", y: "6", width: "20", height: "10", rx: "2" }],
    ],
    storage: [
        ["path", { d: "M10 16h.01" }],
        [
            "path",
            {
                d:
                    "M2.212 11.577a2 2 0 0 0-.212.896V18a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-5.527a2 2 0 0 0-.212-.896" +
                    "L18.55 5.11A2 2 0 0 0 16.76 4H7.24a2 2 0 0 0-1.79 1.11z",
            },
        ],
        ["path", { d: "M21.946 12.013H2.054" }],
        ["path", { d: "M6 16h.01" }],
    ],
    monitor: [
        ["rect", { width: "20", height: "14", x: "2", y: "3", rx: "2" }],
        ["line", { x1: "8", x2: "16", y1: "21", y2: "21" }],
        ["line", { x1: "12", x2: "12", y1: "17", y2: "21" }],
    ],
    os: [
        ["path", { d: "M18 8V6a2 2 0 0 0-2-2H4a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h8" }],
        ["path", { d: "M10 19v-3.96 3.15" }],
        ["path", { d: "M7 19h5" }],
        ["rect", { width: "6", height: "10", x: "16", y: "12", rx: "2" }],
    ],
    link: [
        ["path", { d: "M10 13a5 5 0 0 0 7.54.54l3-3a5 5 0 0 0-7.07-7.07l-1.72 1.71" }],
        ["path", { d: "M14 11a5 5 0 0 0-7.54-.54l-3 3a5 5 0 0 0 7.07 7.07l1.71-1.71" }],
    ],
    refresh: [
        ["path", { d: "M3 12a9 9 0 0 1 9-9 9.75 9.75 0 0 1 6.74 2.74L21 8" }],
        ["path", { d: "M21 3v5h-5" }],
        ["path", { d: "M21 12a9 9 0 0 1-9 9 9.75 9.75 0 0 1-6.74-2.74L3 16" }],
        ["path", { d: "M8 16H3v5" }],
    ],
    unplug: [
        ["path", { d: "m19 5 3-3" }],
        ["path", { d: "m2 22 3-3" }],
        ["path", { d: "M6.3 20.3a2.4 2.4 0 0 0 3.4 0L12 18l-6-6-2.3 2.3a2.4 2.4 0 0 0 0 3.4Z" }],
        ["path", { d: "M7.5 13.5 10 11" }],
        ["path", { d: "M10.5 16.5 13 14" }],
        ["path", { d: "m12 6 6 6 2.3-2.3a2.4 2.4 0 0 0 0-3.4l-2.6-2.6a2.4 2.4 0 0 0-3.4 0Z" }],
    ],
    external: [
        ["path", { d: "M15 3h6v6" }],
        ["path", { d: "M10 14 21 3" }],
        ["path", { d: "M18 13v6a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h6" }],
    ],
    loader: [["path", { d: "M21 12a9 9 0 1 1-6.219-8.56" }]],
    check: [
        ["circle", { cx: "12", cy: "12", r: "10" }],
        ["path", { d: "m16 9-5.5 5.5L8 12" }],
    ],
    alert: [
        ["circle", { cx: "12", cy: "12", r: "10" }],
        ["line", { x1: "12", x2: "12", y1: "8", y2: "12" }],
        ["line", { x1: "12", x2: "12.01", y1: "16", y2: "16" }],
    ],
    shield: [
        [
            "path",
            {
                d:
                    "M20 13c0 5-3.5 7.5-7.66 8.95a1 1 0 0 1-.67-.01C7.5 20.5 4 18 4 13V6a1 1 0 0 1 1-1c2 0 4.5-1.2 " +
                    "6.24-2.72a1.17 1.17 0 0 1 1.52 0C14.51 3.81 17 5 19 5a1 1 0 0 1 1 1z",
            },
        ],
        ["path", { d: "m9 12 2 2 4-4" }],
    ],
    lock: [
        ["rect", { width: "18", height: "11", x: "3", y: "11", rx: "2", ry: "2" }],
        ["path", { d: "M7 11V7a5 5 0 0 1 10 0v4" }],
    ],
};

const SVG_ATTRIBUTES = {
    viewBox: "0 0 24 24",
    fill: "none",
    stroke: "currentColor",
    "stroke-width": "1.75",
    "stroke-linecap": "round",
    "stroke-linejoin": "round",
    "aria-hidden": "true",
};

// A new SVG element for `name`; an unknown name gives an empty icon rather than an error so
// that a typo never breaks a render.
export function icon(name, className = "icon", doc = globalThis.document) {
    const svg = doc.createElementNS(SVG_NS, "svg");
    for (const [attribute, value] of Object.entries(SVG_ATTRIBUTES)) svg.setAttribute(attribute, value);
    svg.setAttribute("class", className);
    for (const [tag, attributes] of iconShapes[name] ?? []) {
        const shape = doc.createElementNS(SVG_NS, tag);
        for (const [attribute, value] of Object.entries(attributes)) shape.setAttribute(attribute, value);
        svg.appendChild(shape);
    }
    return svg;
}
