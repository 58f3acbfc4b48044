import { test } from "node:test";
import assert from "node:assert/strict";

import { icon, iconShapes } from "../../ui/icons.js";

const SVG_NS = "http://www.w3.org/2000/svg";

// Just enough of a document to watch what the icon builder creates.
const fakeDocument = {
    createElementNS(namespace, tag) {
        return {
            namespace,
            tag,
            attributes: {},
            children: [],
            setAttribute(name, value) {
                this.attributes[name] = value;
            },
            appendChild(child) {
                this.children.push(child);
                return child;
            },
        };
    },
};

test("fifteen icons, each a list of SVG shapes", () => {
    assert.deepEqual(Object.keys(iconShapes).sort(), [
        "alert",
        "check",
        "cpu",
        "external",
        "gpu",
        "link",
        "loader",
        "lock",
        "memory",
        "monitor",
        "os",
        "refresh",
        "shield",
        "storage",
        "unplug",
    ]);
    for (const [name, shapes] of Object.entries(iconShapes)) {
        assert.ok(shapes.length > 0, name);
        for (const [tag] of shapes) assert.ok(["path", "rect", "circle", "line"].includes(tag), `${name}: ${tag}`);
    }
});

test("an icon is an SVG element in the SVG namespace with its shapes in drawing order", () => {
    const svg = icon("check", "icon-sm spin", fakeDocument);
    assert.equal(svg.namespace, SVG_NS);
    assert.equal(svg.tag, "svg");
    assert.deepEqual(svg.attributes, {
        viewBox: "0 0 24 24",
        fill: "none",
        stroke: "currentColor",
        "stroke-width": "1.75",
        "stroke-linecap": "round",
        "stroke-linejoin": "round",
        "aria-hidden": "true",
        class: "icon-sm spin",
    });
    assert.deepEqual(
        svg.children.map((child) => [child.namespace, child.tag, child.attributes]),
        [
            [SVG_NS, "circle", { cx: "12", cy: "12", r: "10" }],
            [SVG_NS, "path", { d: "m16 9-5.5 5.5L8 12" }],
        ],
    );
});

test("default class, and an unknown name gives an empty icon", () => {
    assert.equal(icon("lock", undefined, fakeDocument).attributes.class, "icon");
    const empty = icon("nope", undefined, fakeDocument);
    assert.equal(empty.tag, "svg");
    assert.equal(empty.children.length, 0);
});
