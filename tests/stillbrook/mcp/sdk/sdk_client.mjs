// The official MCP TypeScript SDK client against `tessarine --mcp`: it starts
// the program over stdio, lists the tools and calls `status` and
// `markets_list`. Usage: node sdk_client.mjs <tessarine> <sdk folder>
// Exits 77 (a skip) when the SDK is not installed, 1 on any failed check.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const [exe, sdkFolder] = process.argv.slice(2);
const manifest = path.resolve(sdkFolder ?? "", "package.json");
if (!sdkFolder || !fs.existsSync(path.join(sdkFolder, "node_modules", "@modelcontextprotocol", "sdk"))) {
  console.log(`skipped: @modelcontextprotocol/sdk is not installed in ${sdkFolder} (scripts/setup installs it)`);
  process.exit(77);
}
const require = createRequire(manifest);
const { Client } = require("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = require("@modelcontextprotocol/sdk/client/stdio.js");

const home = fs.mkdtempSync(path.join(os.tmpdir(), "tessarine-sdk-"));
const db = path.join(home, "wrenlow.sqlite");
const transport = new StdioClientTransport({
  command: exe,
  args: ["--mcp", "--db", db],
  env: { HOME: home, PATH: "/usr/bin:/bin", XDG_RUNTIME_DIR: home },
  stderr: "inherit",
});
const client = new Client({ name: "sdk-test", version: "1.0.0" });

// The text of a tool result, parsed, and its structured copy, which must agree.
function answerOf(result) {
  assert.equal(result.isError, false, JSON.stringify(result));
  assert.equal(result.content[0].type, "text");
  const parsed = JSON.parse(result.content[0].text);
  assert.deepEqual(result.structuredContent, parsed);
  return parsed;
}

try {
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "tessarine");
  assert.ok(client.getServerCapabilities().tools);

  const golden = JSON.parse(fs.readFileSync(new URL("../../../fixtures/mcp/tools_list_reply.json", import.meta.url)));
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), golden.result.tools.map((t) => t.name));
  for (const tool of tools) assert.equal(tool.inputSchema.type, "object", tool.name);

  const status = answerOf(await client.callTool({ name: "status", arguments: {} }));
  assert.deepEqual(status.apps, []);
  assert.equal(status.database, db);
  assert.ok(Array.isArray(status.jobs));

  const { markets } = answerOf(await client.callTool({ name: "markets_list", arguments: {} }));
  assert.equal(markets.length, 52);
  const us = markets.find((m) => m.code === "us");
  assert.ok(us, "the United States is listed");
  assert.equal(typeof us.storefrontId, "number");
  assert.ok(markets.some((m) => m.code === "gb"));

  const unknown = await client.callTool({ name: "board_get", arguments: {} });
  assert.equal(unknown.isError, true);
  assert.equal(unknown.content[0].text, "Missing required argument: appId.");

  // One tool of each later group, on an app id that names no app.
  const audit = answerOf(await client.callTool({ name: "audit_get", arguments: { appId: 1 } }));
  assert.equal(audit.stage, "empty");
  // A write on an app that is not there says so, and changes nothing.
  for (const name of ["audit_clear", "agent_clear"]) {
    const cleared = await client.callTool({ name, arguments: { appId: 1 } });
    assert.equal(cleared.isError, true);
    assert.match(cleared.content[0].text, /^There is no app 1 .*\.$/);
  }
  const publish = await client.callTool({ name: "audit_publish", arguments: { appId: 1 } });
  assert.equal(publish.isError, true);
  assert.match(publish.content[0].text, /^There is no app 1 .*\.$/);
  const funnel = answerOf(await client.callTool({ name: "funnel_get", arguments: { appId: 1 } }));
  assert.equal(funnel.dataThrough, null);
  assert.deepEqual(funnel.sources, []);
  const probe = await client.callTool({ name: "probe_run", arguments: { appId: 1 } });
  assert.equal(probe.isError, true);
  assert.match(probe.content[0].text, /^There is no app 1 .*\.$/);
  const astro = await client.callTool({ name: "import_astro", arguments: { file: "/nonexistent/astro.csv" } });
  assert.equal(astro.isError, true);
  assert.equal(astro.content[0].text, "No file at /nonexistent/astro.csv.");
  console.log(`ok: ${tools.length} tools, status and markets_list answered`);
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  await client.close();
  fs.rmSync(home, { recursive: true, force: true });
}
