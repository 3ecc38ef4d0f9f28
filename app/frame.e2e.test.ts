// What a person sees of the frame, the notice, the settings and the terms
// dialog, on the built web edition in Chromium.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startServer, type StaticServer } from '../e2e/server';
import { openSession, type Session } from '../e2e/browser';

// Generous limits: a loaded machine makes page loads slow; nothing here waits on a fixed time.
const SLOW = { timeout: 150_000 };
const poll = <T>(fn: () => Promise<T> | T) => expect.poll(fn, { timeout: 20_000 });

let server: StaticServer;
let session: Session;

beforeAll(async () => {
  server = await startServer(process.env.ORDAVIA_DIST);
  session = await openSession();
});

afterAll(async () => {
  await session?.close();
  await server?.close();
});

/** A new page of the one browser session (storage is shared: `load` resets it). */
async function open(options: { viewport?: { width: number; height: number }; reducedMotion?: 'reduce' } = {}): Promise<Page> {
  for (const old of session.context.pages()) await old.close();
  const page = await session.context.newPage();
  if (options.viewport) await page.setViewportSize(options.viewport);
  if (options.reducedMotion) await page.emulateMedia({ reducedMotion: options.reducedMotion });
  return page;
}

/** Opens the application with exactly `storage` in its persistent storage. */
async function load(page: Page, storage: Record<string, string> = {}) {
  await page.goto(server.url + '/favicon.svg'); // same origin, no application
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  await page.goto(server.url + '/');
  await page.waitForSelector('.frame');
}

const html = (page: Page, what: 'theme' | 'class'): Promise<string> =>
  page.evaluate((w) => (w === 'theme' ? document.documentElement.dataset.theme ?? '' : document.documentElement.className), what);
const notice = (page: Page) => page.getByRole('button', { name: 'Tôi đã hiểu' });
const stored = (page: Page, key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);

/** A stubbed battery the test can change; installed before the page's scripts run. */
async function stubBattery(page: Page, level: number, charging: boolean) {
  await page.addInitScript(
    ([l, c]) => {
      const battery = Object.assign(new EventTarget(), { level: l, charging: c });
      (window as unknown as { __battery: unknown }).__battery = battery;
      Object.defineProperty(navigator, 'getBattery', { value: () => Promise.resolve(battery), configurable: true });
    },
    [level, charging] as const,
  );
}

describe('first start and the reference notice', SLOW, () => {
  it('starts dark with the notice and the search tab; the acknowledgement persists', async () => {
    const page = await open();
    await load(page);
    expect(await html(page, 'theme')).toBe('dark');
    expect(await page.evaluate(() => document.querySelector('meta[name="theme-color"]')?.getAttribute('content'))).toBe('#0b1220');
    await poll(() => notice(page).isVisible()).toBe(true);
    expect(await page.getByRole('tab', { name: 'Tìm kiếm' }).getAttribute('aria-selected')).toBe('true');
    expect(await page.getByRole('tabpanel').getAttribute('aria-label')).toBe('Tìm kiếm');
    expect(await page.locator('.status-row').textContent()).toContain('Trực tuyến');

    // "Đọc điều khoản" opens the terms without acknowledging them.
    await page.getByRole('button', { name: 'Đọc điều khoản' }).click();
    await page.getByRole('dialog', { name: 'Điều khoản sử dụng & quyền riêng tư' }).waitFor();
    await page.getByRole('button', { name: 'Đóng' }).click();
    expect(await page.getByRole('dialog').count()).toBe(0);
    expect(await notice(page).isVisible()).toBe(true);

    await notice(page).click();
    expect(await notice(page).count()).toBe(0);
    expect((await stored(page, 'ordavia.settings')).acceptedTerms).toBe('2026-10-28');
    await page.getByRole('tab', { name: 'Nguồn' }).click();
    expect(await notice(page).count()).toBe(0);

    await page.reload();
    await page.waitForSelector('.frame');
    expect(await notice(page).count()).toBe(0);
  });

  it('shows the notice again for an older acknowledgement; typed text does not survive a tab change', async () => {
    const page = await open();
    await load(page, { 'ordavia.settings': JSON.stringify({ acceptedTerms: '2025-01-01', keepMe: 1 }) });
    await poll(() => notice(page).isVisible()).toBe(true);
    await notice(page).click();
    expect(await stored(page, 'ordavia.settings')).toMatchObject({ acceptedTerms: '2026-10-28', keepMe: 1 });

    // The panel area is made anew on every tab change.
    await page.getByRole('tabpanel').locator('input').first().fill('Cầu Giấy');
    await page.getByRole('tab', { name: 'Nguồn' }).click();
    await page.getByRole('tab', { name: 'Tìm kiếm' }).click();
    expect(await page.getByRole('tabpanel').locator('input').first().inputValue()).toBe('');
  });

  it('reads stored settings holding only the theme, and overwrites non-JSON storage on the next change', async () => {
    const page = await open();
    await load(page, { 'ordavia.settings': JSON.stringify({ theme: 'light' }) });
    expect(await html(page, 'theme')).toBe('light');
    expect(await page.evaluate(() => document.querySelector('meta[name="theme-color"]')?.getAttribute('content'))).toBe('#f4f1ea');
    expect(await html(page, 'class')).not.toContain('motion-off');
    await page.getByRole('tab', { name: 'Cài đặt' }).click();
    const power = page.getByRole('radiogroup', { name: 'Tiết kiệm năng lượng' });
    expect(await power.getByRole('radio', { name: 'Tự động' }).getAttribute('aria-checked')).toBe('true');
    expect(await page.getByRole('radio', { name: /^Tự động \(trực tuyến/ }).isChecked()).toBe(true);
    expect(await page.getByRole('checkbox', { name: /Cho phép nút/ }).isChecked()).toBe(true);
    // Without an offline basemap the offline choice is disabled and says so.
    const offline = page.getByRole('radio', { name: 'Gói ngoại tuyến trên thiết bị — chưa tải gói' });
    expect(await offline.isDisabled()).toBe(true);

    await load(page, { 'ordavia.settings': '{not json', 'ordavia.layers': '[[' });
    expect(await html(page, 'theme')).toBe('dark');
    expect(await notice(page).isVisible()).toBe(true);
    await page.getByRole('tab', { name: 'Cài đặt' }).click();
    await page.getByRole('radiogroup', { name: 'Chủ đề' }).getByRole('radio', { name: 'Sáng' }).click();
    expect(await html(page, 'theme')).toBe('light');
    expect(await stored(page, 'ordavia.settings')).toEqual({
      theme: 'light',
      basemap: 'auto',
      power: 'auto',
      motion: true,
      onlineFallback: true,
      acceptedTerms: null,
    });
    // Unticking motion stops animations at once.
    await page.getByRole('checkbox', { name: /Hiệu ứng động/ }).click();
    expect(await html(page, 'class')).toContain('motion-off');
    // "Theo máy" follows the system's colour scheme while running.
    await page.getByRole('radio', { name: 'Theo máy' }).click();
    await page.emulateMedia({ colorScheme: 'dark' });
    await poll(() => html(page, 'theme')).toBe('dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await poll(() => html(page, 'theme')).toBe('light');
  });

  it('shows power saving without a percentage where no battery status exists', async () => {
    const page = await open();
    await page.addInitScript(() => {
      delete (Navigator.prototype as { getBattery?: unknown }).getBattery;
    });
    await load(page, { 'ordavia.settings': JSON.stringify({ power: 'on' }) });
    expect(await page.locator('.status-row .chip').allTextContents()).toEqual(['Trực tuyến', 'Tiết kiệm pin']);
    expect(await html(page, 'class')).toContain('power-saving');
    await page.getByRole('tab', { name: 'Cài đặt' }).click();
    expect(await page.getByTestId('power-explanation').textContent()).toBe(
      'Tự động bật khi pin ≤ 30% và không sạc. Khi bật: tắt hiệu ứng, vẽ bản đồ ở độ phân giải 1×, di chuyển bản đồ không chuyển động. Đang bật.',
    );
  });
});

describe('layouts', SLOW, () => {
  it('switches at 760/759 px and cycles the bottom sheet', async () => {
    const page = await open({ viewport: { width: 760, height: 800 } });
    await load(page);
    const frame = page.locator('.frame');
    expect(await frame.getAttribute('class')).toContain('wide');
    const sidebar = await page.getByRole('complementary', { name: 'Bảng điều khiển' }).boundingBox();
    expect(sidebar).toMatchObject({ x: 0, width: 408 });

    await page.setViewportSize({ width: 759, height: 800 });
    await poll(() => frame.getAttribute('class')).toContain('narrow');
    const handle = page.getByRole('button', { name: 'Thu gọn hoặc mở rộng bảng' });
    const top = async () => (await page.locator('.sidebar').boundingBox())!.y;
    expect(await frame.getAttribute('class')).toContain('sheet-half');
    await handle.click();
    await poll(() => frame.getAttribute('class')).toContain('sheet-full');
    await poll(top).toBeCloseTo(800 * 0.12, 0);
    await handle.click();
    await poll(() => frame.getAttribute('class')).toContain('sheet-peek');
    await poll(top).toBeCloseTo(800 - 156, 0);
    // The map's layers button opens the layers tab and lifts the sheet to half.
    await page.getByRole('button', { name: 'Lớp bản đồ' }).click();
    expect(await frame.getAttribute('class')).toContain('sheet-half');
    expect(await page.getByRole('tab', { name: 'Lớp' }).getAttribute('aria-selected')).toBe('true');
    await handle.click();
    await poll(() => frame.getAttribute('class')).toContain('sheet-full');

    // Losing the network with no saved map: the banner says so and the chip turns.
    await page.context().setOffline(true);
    await poll(() => page.locator('.offline-banner').textContent())
      .toBe('Mất mạng — chưa có bản đồ lưu sẵn. Vào mục Ngoại tuyến khi có mạng để tải.');
    expect(await page.locator('.status-row').textContent()).toContain('Ngoại tuyến');
    await page.context().setOffline(false);
    await poll(() => page.locator('.offline-banner').count()).toBe(0);
  });
});

describe('power saving and motion', SLOW, () => {
  it('turns saving on at 30 % and off at 31 % or when charging, following battery events while power is auto', async () => {
    const page = await open();
    await stubBattery(page, 0.3, false);
    await load(page);
    const setBattery = (level: number, charging: boolean) =>
      page.evaluate(
        ([l, c]) => {
          const b = (window as unknown as { __battery: EventTarget & { level: number; charging: boolean } }).__battery;
          const events = [b.level !== l && 'levelchange', b.charging !== c && 'chargingchange'].filter(Boolean) as string[];
          Object.assign(b, { level: l, charging: c });
          for (const e of events) b.dispatchEvent(new Event(e));
        },
        [level, charging] as const,
      );
    const chip = page.locator('.status-row');
    const line = page.getByTestId('power-explanation');
    await page.getByRole('tab', { name: 'Cài đặt' }).click();
    const expectState = async (percent: number, saving: boolean) => {
      await poll(() => line.textContent()).toContain(`(pin hiện tại ${percent}%)`);
      expect((await line.textContent())!.endsWith(saving ? 'Đang bật.' : 'Đang tắt.')).toBe(true);
      const cls = await html(page, 'class');
      expect(cls.includes('power-saving')).toBe(saving);
      expect(cls.includes('motion-off')).toBe(saving);
      if (saving) expect(await chip.textContent()).toContain(`Tiết kiệm pin · ${percent}%`);
      else expect(await chip.textContent()).not.toContain('Tiết kiệm pin');
    };
    await expectState(30, true);
    await setBattery(0.31, false);
    await expectState(31, false);
    await setBattery(0.3, true);
    await expectState(30, false);
    await setBattery(0.2, false);
    await expectState(20, true);

    // Power "off": saving off, and the battery is no longer followed.
    await page.getByRole('radiogroup', { name: 'Tiết kiệm năng lượng' }).getByRole('radio', { name: 'Tắt' }).click();
    expect(await html(page, 'class')).not.toContain('power-saving');
    await setBattery(0.1, false);
    expect(await line.textContent()).toContain('(pin hiện tại 20%)');
  });

  it('with reduced motion the splash goes at once and nothing animates', async () => {
    const page = await open({ reducedMotion: 'reduce' });
    await load(page);
    expect(await page.locator('.splash').count()).toBe(0);
    expect(await html(page, 'class')).toContain('motion-off');
    expect(await page.locator('.brand .logo').getAttribute('class')).not.toContain('logo-anim');
  });
});

describe('the terms dialog', SLOW, () => {
  it('closes on Escape and gives the focus back; inside clicks keep it, backdrop clicks close it', async () => {
    const page = await open();
    await load(page);
    await page.getByRole('tab', { name: 'Cài đặt' }).click();
    const button = page.getByRole('tabpanel').getByRole('button', { name: 'Điều khoản & quyền riêng tư' });
    await button.focus();
    await button.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Điều khoản sử dụng & quyền riêng tư' });
    await dialog.waitFor();
    await poll(() => dialog.evaluate((d) => d.contains(document.activeElement))).toBe(true);
    expect(await dialog.textContent()).toContain('Thư viện: MapLibre GL JS (BSD-3)');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    expect(await button.evaluate((b) => b === document.activeElement)).toBe(true);

    await button.click();
    await dialog.getByText('3. Độ tuổi').click();
    expect(await dialog.isVisible()).toBe(true);
    await page.mouse.click(5, 5);
    await dialog.waitFor({ state: 'detached' });
  });
});

describe('timed behaviour, on a controlled clock', SLOW, () => {
  it('keeps the splash for 1700 ms; shows three toasts at most, each for 4200 ms', async () => {
    // A session of its own: the controlled clock stays with its browser context.
    const own = await openSession();
    try {
      const page = own.page;
      await page.clock.install();
      await page.clock.pauseAt(new Date(Date.now() + 60_000));
      await page.goto(server.url + '/favicon.svg');
      await page.evaluate(() => localStorage.clear());
      await page.goto(server.url + '/');
      await page.waitForSelector('.frame');
      const splash = page.locator('.splash');
      expect(await splash.count()).toBe(1);
      await page.clock.runFor(1690);
      expect(await splash.count()).toBe(1);
      await page.clock.runFor(20);
      expect(await splash.count()).toBe(0);

      // Locating without permission warns; the fourth toast pushes out the oldest.
      expect(await page.evaluate(() => !!(window as unknown as { __ordaviaE2E?: unknown }).__ordaviaE2E)).toBe(true);
      const locate = page.getByRole('button', { name: 'Định vị vị trí của tôi' });
      const toasts = page.locator('.toast');
      for (let i = 1; i <= 3; i++) {
        await locate.click();
        await poll(() => toasts.count()).toBe(i);
      }
      await own.context.grantPermissions(['geolocation'], { origin: server.url });
      await own.context.setGeolocation({ latitude: 21.0278, longitude: 105.8342, accuracy: 25.4 });
      await locate.click();
      await poll(() => page.locator('.toast-ok').count()).toBe(1);
      expect(await toasts.count()).toBe(3);
      expect(await toasts.nth(2).textContent()).toBe('Đã định vị (sai số ~25 m).');
      expect(await toasts.nth(0).getAttribute('class')).toContain('toast-warn');
      await page.clock.runFor(4190);
      expect(await toasts.count()).toBe(3);
      await page.clock.runFor(20);
      expect(await toasts.count()).toBe(0);
    } finally {
      await own.close();
    }
  });
});
