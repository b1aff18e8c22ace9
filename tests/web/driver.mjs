// Drives Chromium (over the DevTools protocol) or Firefox (over WebDriver BiDi) with Puppeteer,
// for the page tests in Python (tests/web/browsers.py): one browser, one page, commands in and
// answers out as lines of JSON on the standard input and output.
//
//   node driver.mjs ENGINE WIDTH HEIGHT FOLDER
//     ENGINE   chromium or firefox
//     FOLDER   the browser's profile and temporary files; the caller removes it
//
// First line out: {"ready": {"version": ..., "pid": the browser's process}}. Then, for each command in
// {"id": N, "op": NAME, ...}, an answer {"id": N, "value": ...} or {"id": N, "error": TEXT,
// "kind": "javascript" | "navigation" | "driver"}, in the order the commands came; and, at any
// time, {"console": LINE} for what the page or its workers write to the console, their uncaught
// errors and the browser's own messages about them.
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [engine, widthText, heightText, folder] = process.argv.slice(2);
const width = Number(widthText);
const height = Number(heightText);

function send(message) {
  process.stdout.write(JSON.stringify(message) + '\n');
}

// Each engine as Debian ships it, headless. Chromium draws WebGL with SwiftShader, its own
// software Vulkan under ANGLE, asked for rather than any GPU the machine has (without a GPU it
// would fall back to it on its own, a fallback it warns is going away): the page's pixels are
// then the same on every machine. Nothing is fetched from the Internet behind the test's back.
const launches = {
  chromium: {
    browser: 'chrome',
    // Puppeteer mutes a headless Chromium; the tests hear the page.
    ignoreDefaultArgs: ['--mute-audio'],
    executablePath: '/usr/lib/chromium/chromium', // what Debian's /usr/bin/chromium starts
    args: [
      '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-domain-reliability', '--password-store=basic', '--no-default-browser-check',
      '--force-device-scale-factor=1', `--window-size=${width},${height}`,
      // Chromium's sandbox refuses to start as root.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  },
  firefox: {
    browser: 'firefox',
    executablePath: '/usr/bin/firefox-esr',
    args: [`--width=${width}`, `--height=${height}`],
    extraPrefsFirefox: {
      'app.update.enabled': false,
      'browser.shell.checkDefaultBrowser': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
    },
  },
};

const launch = launches[engine];
if (!launch) {
  process.stderr.write(`driver.mjs: unknown engine ${engine}\n`);
  process.exit(2);
}

const browser = await puppeteer.launch({
  ...launch,
  headless: true,
  userDataDir: join(folder, 'profile'),
  defaultViewport: { width, height, deviceScaleFactor: 1 },
  // The test's own environment: its sound server, its temporary folder.
  env: process.env,
  protocolTimeout: 60000,
});
const page = (await browser.pages())[0] ?? await browser.newPage();
// The browser's own console lines (a refused script, a 404) only over the DevTools protocol.
const lines = (source) => (message) => {
  const where = message.location?.()?.url ? ` (${message.location().url})` : '';
  send({ console: `${source}console.${message.type()}: ${message.text()}${where}` });
};
page.on('console', lines(''));
page.on('pageerror', (error) => send({ console: `uncaught: ${error.message ?? error}` }));
browser.on('targetcreated', async (target) => {
  if (target.type() !== 'service_worker')
    return;
  try {
    const worker = await target.worker();
    worker?.on('console', lines(`[service worker ${target.url()}] `));
  } catch (error) {
    // A worker that has already stopped.
  }
});

const keys = {
  Space: ' ',
};

const commands = {
  async navigate({ url, timeout }) {
    try {
      await page.goto(url, { waitUntil: 'load', timeout: timeout * 1000 });
    } catch (error) {
      throw Object.assign(error, { kind: 'navigation' });
    }
  },
  async reload({ timeout }) {
    try {
      await page.reload({ waitUntil: 'load', timeout: timeout * 1000 });
    } catch (error) {
      throw Object.assign(error, { kind: 'navigation' });
    }
  },
  async evaluate({ expression }) {
    try {
      // The expression's value, a promise's once it settles, as JSON carries it.
      return await page.evaluate(`(async () => {
        const value = await (0, eval)(${JSON.stringify(expression)});
        return value === undefined ? null : value;
      })()`);
    } catch (error) {
      throw Object.assign(error, { kind: 'javascript' });
    }
  },
  async screenshot({ clip }) {
    const options = { type: 'png', encoding: 'base64', captureBeyondViewport: false };
    if (clip)
      options.clip = { x: clip[0], y: clip[1], width: clip[2], height: clip[3] };
    return await page.screenshot(options);
  },
  // Loads `url`, and answers once its document is read (its scripts run, before its load
  // event): a screenshot taken between two documents waits for the next.
  async go({ url }) {
    await page.goto(url, { waitUntil: 'domcontentloaded', timeout: 120000 });
  },
  // Chromium's tracing (its DevTools protocol): started with `categories`; stopped, the trace's
  // events.
  async traceStart({ categories }) {
    await page.tracing.start({ categories });
  },
  async traceStop() {
    return JSON.parse(new TextDecoder().decode(await page.tracing.stop())).traceEvents;
  },
  async click({ x, y }) {
    await page.mouse.click(x, y);
  },
  async tap({ x, y }) {
    await page.touchscreen.tap(x, y);
  },
  async key({ name }) {
    await page.keyboard.press(keys[name] ?? name);
  },
  async viewport({ width, height, touch }) {
    await page.setViewport({ width, height, deviceScaleFactor: 1, hasTouch: touch,
                             isMobile: false });
  },
  async close() {
    await browser.close();
    return null;
  },
};

browser.on('disconnected', () => {
  send({ console: '[driver] the browser went away' });
  process.exit(1);
});

// Puppeteer starts the browser in a process group of its own: the caller ends that group too.
send({ ready: { version: await browser.version(), pid: browser.process()?.pid ?? null } });

// One command at a time, in order, as the caller waits for each.
let queue = Promise.resolve();
createInterface({ input: process.stdin }).on('line', (line) => {
  const command = JSON.parse(line);
  queue = queue.then(async () => {
    try {
      const value = await commands[command.op](command);
      send({ id: command.id, value: value ?? null });
      if (command.op === 'close')
        process.exit(0);
    } catch (error) {
      send({ id: command.id, error: String(error?.message ?? error),
             kind: error?.kind ?? 'driver' });
    }
  });
}).on('close', async () => {
  await queue;
  await browser.close().catch(() => {});
  process.exit(0);
});
