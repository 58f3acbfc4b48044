// The window on a HiDPI screen (GDK_SCALE=2) beside the same window at scale
// 1: the page is drawn at twice the pixels, with the same layout, and its
// text is drawn at that resolution rather than scaled up from scale 1.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { after, before, describe, test } from "node:test";

import { makeFakeTools } from "./fake-tools.mjs";
import { launchApp, makeHome, startDisplay } from "./harness.mjs";
import { until } from "./page.mjs";
import { decodePng } from "./png.mjs";

// Where every element of the page sits, in CSS pixels.
const LAYOUT_SCRIPT = `
    return JSON.stringify([...document.body.querySelectorAll('*')].map((element) => {
        const box = element.getBoundingClientRect();
        return [element.tagName, element.id, box.x, box.y, box.width, box.height];
    }));`;

async function startAt(scale) {
    const display = await startDisplay({ width: 2560, height: 1600 });
    const home = await makeHome();
    const tools = await makeFakeTools(home.root);
    const app = await launchApp({
        home,
        display: display.name,
        env: { PATH: tools.path, VOXTANE_SITE_URL: "http://127.0.0.1:9", GDK_SCALE: String(scale) },
    });
    await until(app, "the scan to end", (v) => v.scanLine?.startsWith("PC scanned"));
    return {
        app,
        async stop() {
            await app.quit();
            await home.remove();
            await display.stop();
        },
    };
}

const picture = async (app, name) => decodePng(await readFile(await app.screenshot(name)));

// The title's box in CSS pixels.
const titleBox = (app) =>
    app.script(`const box = document.getElementById('welcome-title').getBoundingClientRect();
                return [Math.floor(box.x), Math.floor(box.y), Math.ceil(box.width), Math.ceil(box.height)];`);

const brightness = (pixel) => (pixel[0] + pixel[1] + pixel[2]) / 3;

// Whether the text in `box` (in the picture's pixels, at scale 2) was drawn at
// that resolution. A picture drawn at scale 1 and scaled up either repeats
// each pixel in a 2 x 2 block (no detail inside any block) or blends
// neighbours (each edge spread over two pixels, about half as steep as
// `edgeAtScale1`, the steepest edge of the same text drawn at scale 1).
function drawnSharp(image, [x0, y0, width, height], edgeAtScale1) {
    let steepest = 0;
    let detail = 0;
    for (let y = y0; y < y0 + height; ++y)
        for (let x = x0; x + 1 < x0 + width; ++x) {
            steepest = Math.max(steepest, Math.abs(brightness(image.pixel(x + 1, y)) - brightness(image.pixel(x, y))));
            if ((x - x0) % 2 === 0 && (y - y0) % 2 === 0 && y + 1 < y0 + height) {
                const block = [
                    [x, y],
                    [x + 1, y],
                    [x, y + 1],
                    [x + 1, y + 1],
                ].map(([bx, by]) => brightness(image.pixel(bx, by)));
                detail = Math.max(detail, Math.max(...block) - Math.min(...block));
            }
        }
    return { steepest, detail, sharp: steepest >= edgeAtScale1 * 0.8 && detail >= 64 };
}

// The steepest step between neighbouring pixels of a row within `box`.
function steepestEdge(image, [x0, y0, width, height]) {
    let steepest = 0;
    for (let y = y0; y < y0 + height; ++y)
        for (let x = x0; x + 1 < x0 + width; ++x)
            steepest = Math.max(steepest, Math.abs(brightness(image.pixel(x + 1, y)) - brightness(image.pixel(x, y))));
    return steepest;
}

// `image` scaled up twice, repeating pixels or blending them.
function scaledUp(image, blend) {
    const at = (x, y) =>
        image.pixel(Math.min(Math.max(x, 0), image.width - 1), Math.min(Math.max(y, 0), image.height - 1));
    return {
        width: image.width * 2,
        height: image.height * 2,
        pixel(x, y) {
            if (!blend) return image.pixel(x >> 1, y >> 1);
            const [sx, sy] = [(x + 0.5) / 2 - 0.5, (y + 0.5) / 2 - 0.5];
            const [ix, iy] = [Math.floor(sx), Math.floor(sy)];
            const [fx, fy] = [sx - ix, sy - iy];
            return [0, 1, 2].map(
                (c) =>
                    at(ix, iy)[c] * (1 - fx) * (1 - fy) +
                    at(ix + 1, iy)[c] * fx * (1 - fy) +
                    at(ix, iy + 1)[c] * (1 - fx) * fy +
                    at(ix + 1, iy + 1)[c] * fx * fy,
            );
        },
    };
}

describe("at GDK_SCALE=2", () => {
    let single;
    let double;

    before(async () => {
        single = await startAt(1);
        double = await startAt(2);
    });

    after(async () => {
        await single?.stop();
        await double?.stop();
    });

    test("the page sees devicePixelRatio 2 in a 1040 x 720 window that X holds as 2080 x 1440", async () => {
        assert.deepEqual(await double.app.script("return [devicePixelRatio, innerWidth, innerHeight]"), [2, 1040, 720]);
        const windows = await double.app.windows();
        assert.equal(windows.length, 1);
        assert.deepEqual([windows[0].width, windows[0].height], [2080, 1440]);
        assert.deepEqual(await single.app.script("return [devicePixelRatio, innerWidth, innerHeight]"), [1, 1040, 720]);
    });

    test("the layout is the same as at scale 1", async () => {
        const [one, two] = [await single.app.script(LAYOUT_SCRIPT), await double.app.script(LAYOUT_SCRIPT)];
        assert.ok(JSON.parse(one).length > 20, `elements to compare: ${one}`);
        assert.equal(two, one);
    });

    test("text is drawn at twice the pixels, not scaled up", async () => {
        const [one, two] = [await picture(single.app, "hidpi-1x"), await picture(double.app, "hidpi-2x")];
        assert.deepEqual([one.width, one.height], [1040, 720]);
        assert.deepEqual([two.width, two.height], [2080, 1440]);
        const box = await titleBox(double.app);
        const edgeAtScale1 = steepestEdge(one, box);
        assert.ok(edgeAtScale1 > 120, `the title has ink at scale 1 (steepest edge ${edgeAtScale1})`);
        // The same judgement on the scale-1 picture scaled up shows it can tell them apart.
        const cases = [
            { name: "the picture at scale 2", image: two, sharp: true },
            { name: "scale 1 scaled up, pixels repeated", image: scaledUp(one, false), sharp: false },
            { name: "scale 1 scaled up, pixels blended", image: scaledUp(one, true), sharp: false },
        ];
        for (const { name, image, sharp } of cases) {
            const judged = drawnSharp(
                image,
                box.map((value) => value * 2),
                edgeAtScale1,
            );
            assert.equal(judged.sharp, sharp, `${name}: ${JSON.stringify(judged)} (scale 1: ${edgeAtScale1})`);
        }
    });
});
