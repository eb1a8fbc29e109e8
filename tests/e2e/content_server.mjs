// A static content server on loopback for the browser tests: the files of a published tree.
// `intercept(name, res)` may answer a request itself (refuse it, hold it back) and then returns
// true.
import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import { join, normalize } from "node:path";

export async function serveTree(tree, intercept = async () => false) {
  const server = createServer(async (req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (await intercept(name, res)) return;
    const path = normalize(join(tree, name));
    const info = path.startsWith(tree)
      ? await stat(path).catch(() => null)
      : null;
    if (!info?.isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Length": info.size });
    createReadStream(path).pipe(res);
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    origin: `http://127.0.0.1:${server.address().port}/`,
    close: () => server.close(),
  };
}
