// The live page: every period it reloads the picture, point.txt,
// caminfo.txt and the site's state; the buttons send one command each.
'use strict';

(() => {
  const periodMs = Number(document.body.dataset.periodMs) || 4000;
  const pictureName = document.body.dataset.picture;
  // The station writes its times in its own zone; the page names it.
  const zone = document.body.dataset.timezone || '';
  const zoned = (text) => (text && zone ? `${text}（${zone}）` : text);
  const byId = (id) => document.getElementById(id);
  // The station writes Shift-JIS; servers label .txt files as UTF-8, so
  // the bytes are decoded here.
  const sjis = new TextDecoder('shift_jis');

  let site = null;        // the last answer of state.php
  let unavailable = false; // state.php answers, but not with the state
  let camera = null;      // the last complete caminfo.txt
  let lastCommand = null; // command time of this visitor's last command
  let sending = false;
  let resultShown = null; // the command whose result is shown: once, so that a later refusal stays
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
    show('shot-time', zoned(records[1][1]) || '—');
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
    show('cam-time', zoned(camera.time) || '—');
    show('cam-receive', camera.receive === '0' ? '0（正常）' : `${camera.receive}（エラー）`);
  }

  async function refreshSite() {
    let response;
    try {
      response = await fetch('state.php', { cache: 'no-store', credentials: 'same-origin' });
    } catch (error) {
      return;
    }
    // A site the owner has not set up right says so in one sentence, rather
    // than leaving the page waiting for a state that never comes.
    unavailable = !response.ok;
    if (!response.ok) return;
    site = await response.json();
    site.receivedAt = Date.now();
    if (site.last && lastCommand === null) lastCommand = site.last.time;

    const stopped = site.station === 'live_stop';
    byId('livestop-notice').hidden = !stopped;
    const stale = site.picture.stale;
    // Off by its schedule, the station has said when it comes back.
    const resting = stale && !stopped && site.next_start;
    byId('stale-notice').hidden = !stale || resting;
    byId('next-start-notice').hidden = !resting;
    show('next-start', resting ? site.next_start : '');
    show('stale-age', site.picture.age === null ? '' : `（最終更新は ${site.picture.age} 秒前）`);
    if (site.next_ms > 0) setTimeout(showControl, site.next_ms + 50);
    if (site.turn.open_ms > 0) setTimeout(showControl, site.turn.open_ms + 50);
  }

  function showResult() {
    if (lastCommand === null || !camera || !site || camera.user !== site.you) return;
    if (camera.time !== lastCommand || resultShown === lastCommand) return;
    resultShown = lastCommand;
    byId('result').textContent = camera.receive === '0'
      ? `指令（${zoned(lastCommand)}）を実行しました。受信状態 0`
      : `カメラが指令（${zoned(lastCommand)}）に応答しませんでした。受信状態 ${camera.receive}`;
  }

  const seconds = (ms) => Math.max(0, Math.ceil(ms / 1000));

  function waitText(ms) {
    const total = seconds(ms);
    if (total < 60) return `約 ${total} 秒`;
    const minutes = Math.floor(total / 60);
    const rest = total % 60;
    return rest === 0 ? `約 ${minutes} 分` : `約 ${minutes} 分 ${rest} 秒`;
  }

  // The status line, the queue line and which buttons may be pressed now.
  // Times the state gave as "in so many ms" count down from its arrival.
  function showControl() {
    let status;
    let queue = '';
    let usable = false;
    let joinable = false;
    const now = Date.now();
    const since = site ? now - site.receivedAt : 0;
    if (unavailable) {
      status = 'ただいま操作できません。';
    } else if (!site) {
      status = '状態を確認しています…';
    } else if (site.station === 'live_stop') {
      status = 'カメラ局が停止中のため操作できません。';
    } else if (site.station !== 'serving') {
      status = '現在カメラ操作は受け付けていません。';
    } else if (site.turn.mine && site.turn.open_ms - since > 0) {
      status = `まもなくあなたの番です。あと ${seconds(site.turn.open_ms - since)} 秒で操作できます。`;
    } else if (site.turn.mine) {
      usable = true;
      if (!site.turn.started) {
        status = 'あなたの番です。操作してください。';
      } else if (site.queue.length > 0 || site.turn.left_ms - since > 0) {
        const left = seconds(site.turn.left_ms - since);
        status = left > 0 ? `あなたの番です。残り ${left} 秒` : 'あなたの番は終わりました。';
      } else {
        status = 'あなたが操作中です。';
      }
      if (site.queue.length > 0) queue = `順番待ち ${site.queue.length} 人`;
    } else if (site.queue.place !== null) {
      status = `順番待ち ${site.queue.place} 番目です。`;
      queue = `待ち時間の目安：${waitText(site.queue.wait_ms - since)}`;
    } else if (site.control.holder === 'other') {
      status = 'ほかの方が操作中です。';
      const ahead = site.queue.length > 0 ? `順番待ち ${site.queue.length} 人。` : '順番待ちはいません。';
      queue = `${ahead}並ぶと待ち時間の目安は${waitText(site.queue.wait_ms - since)}です。`;
      usable = true;
      joinable = true;
    } else {
      status = '操作できます。';
      usable = true;
    }
    show('control-status', status);
    const queueLine = byId('queue-status');
    queueLine.textContent = queue;
    queueLine.hidden = queue === '';
    const join = byId('join');
    join.hidden = !joinable;
    join.disabled = !joinable || sending;
    // A visitor who is not in the queue may press a control: it queues them.
    const rested = site && (joinable || now >= site.receivedAt + site.next_ms);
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
    await post(body);
  }

  async function post(body) {
    sending = true;
    showControl();
    try {
      const response = await fetch('command.php', {
        method: 'POST', body, cache: 'no-store', credentials: 'same-origin',
      });
      const answer = await response.json().catch(() => ({}));
      if (response.ok && answer.time) {
        lastCommand = answer.time;
        byId('result').textContent = `指令（${zoned(answer.time)}）を送信しました。カメラ局の応答を待っています…`;
      } else if (response.ok) {
        byId('result').textContent = '';
      } else {
        resultShown = lastCommand;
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
    await Promise.all([settle(refreshSite()), settle(refreshCamera()), settle(refreshPoint())]);
    showResult();
    showControl();
  }

  for (const button of document.querySelectorAll('button[data-op]')) {
    button.addEventListener('click', () => send(button));
  }
  byId('join').addEventListener('click', () => post(new URLSearchParams({ op: 'join' })));
  refresh();
  refreshPicture().catch(() => undefined);
  setInterval(() => {
    refresh();
    refreshPicture().catch(() => undefined);
  }, periodMs);
  setInterval(showControl, 250);
})();
