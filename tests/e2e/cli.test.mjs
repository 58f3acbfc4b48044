// The program's command line and its fatal start, run as a real process.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { runProgram } from './harness.mjs';

// No display anywhere: a test here that tried to open a window would fail.
const noDisplay = { PATH: process.env.PATH, HOME: process.env.HOME ?? '/nonexistent' };

test('--version prints the name and version', async () => {
    const run = await runProgram(['--version'], { env: noDisplay });
    assert.deepEqual([run.code, run.stdout, run.stderr], [0, 'Voxtane PC Check 0.1.1\n', '']);
});

test('--help lists every flag and exits 0', async () => {
    const run = await runProgram(['--help'], { env: noDisplay });
    assert.equal(run.code, 0);
    for (const flag of ['--help', '--version', '--automation']) assert.match(run.stdout, new RegExp(`^  ${flag} `, 'm'));
});

test('an unknown flag or a stray argument is refused with a short usage and status 2', async () => {
    for (const args of [['--bogus'], ['--Version'], ['stray'], ['--version', '--bogus']]) {
        const run = await runProgram(args, { env: noDisplay });
        assert.equal(run.code, 2, args.join(' '));
        assert.equal(run.stdout, '', args.join(' '));
        assert.match(run.stderr, /^Usage: voxtane-pc-check /m, args.join(' '));
    }
});

test('without a display the start fails with status 101 and says why', async () => {
    for (const args of [[], ['--automation'], ['--display=:1999']]) {
        const run = await runProgram(args, { env: noDisplay });
        assert.equal(run.code, 101, args.join(' '));
        assert.match(run.stderr, /^error while running the desktop app: \S.*\n$/, args.join(' '));
    }
});

test("GTK's own options pass through", async () => {
    // Accepted by GTK; the run then stops only for want of a display.
    const run = await runProgram(['--class=voxtane-test', '--name=voxtane-test', '--g-fatal-warnings'], {
        env: noDisplay,
    });
    assert.equal(run.code, 101);
});
