import { test } from "node:test";
import assert from "node:assert/strict";

import { nearestInDirection } from "../../ui/arrows.js";

const box = (name, left, top, width = 100, height = 40) => ({
    name,
    rect: { left, top, right: left + width, bottom: top + height },
});

// Two columns of two buttons, a wide button below them, and a small one up and off to the right.
const layout = [
    box("a", 0, 0),
    box("b", 200, 0),
    box("c", 0, 100),
    box("d", 200, 100),
    box("wide", 0, 200, 300),
    box("corner", 600, -60, 30, 30),
];
const from = (name) => layout.find((candidate) => candidate.name === name);

test("each arrow picks the nearest control that way, straight ahead before off to the side", () => {
    const cases = [
        ["a", "ArrowDown", "c"],
        ["a", "ArrowRight", "b"],
        // Nothing straight above: the control up and far to the side is still reachable.
        ["a", "ArrowUp", "corner"],
        ["a", "ArrowLeft", null],
        ["b", "ArrowDown", "d"],
        ["b", "ArrowLeft", "a"],
        ["b", "ArrowUp", "corner"],
        ["d", "ArrowDown", "wide"],
        ["c", "ArrowDown", "wide"],
        ["wide", "ArrowUp", "c"],
        ["wide", "ArrowDown", null],
        ["d", "ArrowUp", "b"],
        ["c", "ArrowRight", "d"],
        ["corner", "ArrowLeft", "b"],
        ["a", "Enter", null],
    ];
    for (const [start, key, expected] of cases) {
        const others = layout.filter((candidate) => candidate.name !== start);
        const found = nearestInDirection(from(start).rect, others, key);
        assert.equal(found?.name ?? null, expected, `${key} from ${start}`);
    }
});

test("a control that overlaps the focused one along the way is not ahead of it", () => {
    // A tall box beside a short one: moving down from the short one must not land on it.
    const short = box("short", 0, 0, 100, 20);
    const tall = box("tall", 120, -10, 100, 80);
    const below = box("below", 0, 50, 100, 20);
    assert.equal(nearestInDirection(short.rect, [tall, below], "ArrowDown")?.name, "below");
    assert.equal(nearestInDirection(short.rect, [tall, below], "ArrowRight")?.name, "tall");
});
