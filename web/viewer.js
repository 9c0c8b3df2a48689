// The live page: every period it reloads the picture, point.txt,
// caminfo.txt and the site's state; the buttons send one command each.
'use strict';

(() => {
  const periodMs = Number(document.body.dataset.periodMs) || 4000;
  const pictureName = document.body.dataset.picture;
  const byId = (id) => document.getElementById(id);
  // The station writes Shift-JIS; servers label .txt files as UTF-8, so
  // the bytes are decoded here.
  const sjis = new TextDecoder('shift_jis');

  let site = null;        // the last answer of state.php
  let camera = null;      // the last complete caminfo.txt
  let lastCommand = null; // command time of this visitor's last command
  let sending = false;
  let waitUntil = 0;      // local clock, when another visitor's control ends
  let pictureUrl = null;

  // "key",value records, or value,"remark": a quoted first field ends at its
  // closing quote, a quoted second field at the last quote of the line.
  function parseRecords(text) {
    return text.split(/\r?\n/).filter((line) => line !== '').map((line) => {
      let first;
      let rest;
      if (line.startsWith('"')) {
        const end = line.indexOf('"', 1);
        first = end < 0 ? line.slice(1) : line.slice(1, end);
        rest = end < 0 ? '' : line.slice(end + 1).replace(/^,/, '');
      } else {
        const comma = line.indexOf(',');
        first = (comma < 0 ? line : line.slice(0, comma)).trim();
        rest = comma < 0 ? '' : line.slice(comma + 1);
      }
      rest = rest.trim();
      if (rest.startsWith('"')) {
        const last = rest.lastIndexOf('"');
        rest = last > 0 ? rest.slice(1, last) : rest.slice(1);
      }
      return [first, rest];
    });
  }

  async function fetchBytes(name) {
    const response = await fetch(`${name}?t=${Date.now()}`, { cache: 'no-store' });
    return response.ok ? new Uint8Array(await response.arrayBuffer()) : null;
  }

  function stepText(value) {
    if (value > 0) return `+${value}`;
    if (value < 0) return String(value);
    return '±0';
  }

  function show(id, text) {
    byId(id).textContent = text;
  }

  // The station uploads the JPEG in place, so a fetch may catch half of it:
  // only a picture from its start marker to its end marker replaces the one
  // shown, and only once it is decoded, so the page never flickers.
  async function refreshPicture() {
    const bytes = await fetchBytes(pictureName);
    const n = bytes ? bytes.length : 0;
    if (n < 4 || bytes[0] !== 0xff || bytes[1] !== 0xd8 || bytes[n - 2] !== 0xff || bytes[n - 1] !== 0xd9) {
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/jpeg' }));
    const next = new Image();
    next.src = url;
    try {
      await next.decode();
    } catch (error) {
      URL.revokeObjectURL(url);
      return;
    }
    const current = byId('picture');
    next.id = 'picture';
    next.alt = current.alt;
    current.replaceWith(next);
    byId('no-picture').hidden = true;
    if (pictureUrl) URL.revokeObjectURL(pictureUrl);
    pictureUrl = url;
  }

  async function refreshPoint() {
    const bytes = await fetchBytes('point.txt');
    if (!bytes) return;
    const records = parseRecords(sjis.decode(bytes));
    if (records.length < 2) return;
    show('place', records[0][1] || '—');
    show('shot-time', records[1][1] || '—');
  }

  async function refreshCamera() {
    const bytes = await fetchBytes('caminfo.txt');
    if (!bytes) return;
    const records = parseRecords(sjis.decode(bytes));
    // The station uploads it in place too: a short file is half a file.
    if (records.length < 10) return;
    const v = records.map((record) => record[1]);
    camera = {
      user: v[0], time: v[1], model: v[2], address: v[3], receive: v[4],
      zoom: Number(v[5]), tilt: Number(v[6]), pan: Number(v[7]), ae: v[8], power: v[9],
    };
    show('cam-model', camera.model || '—');
    show('cam-address', camera.address);
    show('cam-pan', stepText(camera.pan));
    show('cam-tilt', stepText(camera.tilt));
    show('cam-zoom', String(camera.zoom));
    show('cam-ae', camera.ae === '1' ? '自動' : '手動');
    show('cam-power', camera.power === '1' ? '入' : '切');
    show('cam-time', camera.time || '—');
    show('cam-receive', camera.receive === '0' ? '0（正常）' : `${camera.receive}（エラー）`);
  }

  async function refreshSite() {
    const response = await fetch('state.php', { cache: 'no-store', credentials: 'same-origin' });
    if (!response.ok) return;
    site = await response.json();
    if (site.control.holder === 'other') waitUntil = Date.now() + site.control.wait * 1000;
    if (site.last && lastCommand === null) lastCommand = site.last.text;

    const stopped = site.station === 'live_stop';
    byId('livestop-notice').hidden = !stopped;
    const stale = site.picture.stale;
    byId('stale-notice').hidden = !stale;
    show('stale-age', site.picture.age === null ? '' : `（最終更新は ${site.picture.age} 秒前）`);
    if (site.next_ms > 0) setTimeout(showControl, site.next_ms + 50);
  }

  function showResult() {
    if (lastCommand === null || !camera || !site || camera.user !== site.you) return;
    if (camera.time !== lastCommand) return;
    byId('result').textContent = camera.receive === '0'
      ? `指令（${lastCommand}）を実行しました。受信状態 0`
      : `カメラが指令（${lastCommand}）に応答しませんでした。受信状態 ${camera.receive}`;
  }

  // The status line and which buttons may be pressed now.
  function showControl() {
    let status;
    let usable = false;
    if (!site) {
      status = '状態を確認しています…';
    } else if (site.station === 'live_stop') {
      status = 'カメラ局が停止中のため操作できません。';
    } else if (site.station !== 'serving') {
      status = '現在カメラ操作は受け付けていません。';
    } else if (site.control.holder === 'other' && waitUntil > Date.now()) {
      const seconds = Math.ceil((waitUntil - Date.now()) / 1000);
      status = `ほかの方が操作中です。あと ${seconds} 秒で操作できます。`;
    } else if (site.control.holder === 'you') {
      status = 'あなたが操作中です。';
      usable = true;
    } else {
      status = '操作できます。';
      usable = true;
    }
    show('control-status', status);
    const now = Date.now();
    const rested = site && now >= site.receivedAt + site.next_ms;
    for (const button of document.querySelectorAll('button[data-op]')) {
      button.disabled = !usable || sending || !rested || target(button) === null;
    }
  }

  // The value a button sends: a step one further from where caminfo.txt
  // says the camera stands, or the button's own value; null at the end of
  // the range.
  function target(button) {
    const { op, delta, value } = button.dataset;
    if (value !== undefined) return Number(value);
    if (delta === undefined) return undefined;
    const current = camera ? camera[op] : 0;
    const next = current + Number(delta);
    const [low, high] = op === 'zoom' ? [0, 10] : [-10, 10];
    return next < low || next > high ? null : next;
  }

  async function send(button) {
    const body = new URLSearchParams({ op: button.dataset.op });
    const value = target(button);
    if (value === null) return;
    if (value !== undefined) body.set('value', String(value));
    sending = true;
    showControl();
    try {
      const response = await fetch('command.php', {
        method: 'POST', body, cache: 'no-store', credentials: 'same-origin',
      });
      const answer = await response.json().catch(() => ({}));
      if (response.ok) {
        lastCommand = answer.time;
        byId('result').textContent = `指令（${answer.time}）を送信しました。カメラ局の応答を待っています…`;
      } else {
        byId('result').textContent = answer.error || `送信できませんでした（${response.status}）。`;
      }
    } catch (error) {
      byId('result').textContent = '送信できませんでした。通信を確認してください。';
    } finally {
      sending = false;
      await refresh();
    }
  }

  async function refresh() {
    const settle = (promise) => promise.catch(() => undefined);
    await Promise.all([settle(refreshSite().then(() => {
      if (site) site.receivedAt = Date.now();
    })), settle(refreshCamera()), settle(refreshPoint())]);
    showResult();
    showControl();
  }

  for (const button of document.querySelectorAll('button[data-op]')) {
    button.addEventListener('click', () => send(button));
  }
  refresh();
  refreshPicture().catch(() => undefined);
  setInterval(() => {
    refresh();
    refreshPicture().catch(() => undefined);
  }, periodMs);
  setInterval(showControl, 1000);
})();
