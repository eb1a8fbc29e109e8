// Serves preview/states.html on 127.0.0.1 with the art taken from a folder:
//   node scripts/preview-states.mjs ASSETS_PARENT_DIR [PORT]
// (ASSETS_PARENT_DIR holds assets/images, assets/fonts, assets/movies.)
import { createServer } from "vite";

const [publicDir, port = "5179"] = process.argv.slice(2);
const server = await createServer({
  configFile: new URL("../vite.config.ts", import.meta.url).pathname,
  publicDir,
  server: { host: "127.0.0.1", port: Number(port), strictPort: true },
});
await server.listen();
console.log(`http://127.0.0.1:${port}/preview/states.html`);
