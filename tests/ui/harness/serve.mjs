// Serves the page from ui/ on loopback with the program's content security policy, with a
// stand-in command bridge injected ahead of the page script, so the page can be looked at in
// a plain browser: node tests/ui/harness/serve.mjs [port]
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.resolve(here, "../../../ui");
const port = Number(process.argv[2] ?? 8765);

const CSP =
    "default-src 'self'; img-src 'self' data: https://avatars.steamstatic.com https://avatars.akamai.steamstatic.com " +
    "https://avatars.cloudflare.steamstatic.com; style-src 'self'; script-src 'self'; connect-src 'self'";
const TYPES = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".svg": "image/svg+xml" };

function send(response, status, type, body) {
    response.writeHead(status, { "Content-Type": type, "Content-Security-Policy": CSP, "Cache-Control": "no-store" });
    response.end(body);
}

http.createServer((request, response) => {
    const { pathname } = new URL(request.url, "http://127.0.0.1");
    const [dir, name] = pathname.startsWith("/harness/")
        ? [here, pathname.slice("/harness/".length)]
        : [uiDir, pathname === "/" ? "index.html" : pathname.slice(1)];
    const file = path.resolve(dir, name);
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file)) return send(response, 404, "text/plain", "not found");
    let body = fs.readFileSync(file);
    if (dir === uiDir && name === "index.html") {
        body = body.toString().replace("<link ", '<script src="/harness/fake-bridge.js"></script>\n    <link ');
    }
    send(response, 200, TYPES[path.extname(file)] ?? "application/octet-stream", body);
}).listen(port, "127.0.0.1", () => console.log(`page on http://127.0.0.1:${port}/index.html`));
