// The archive page: the calendar of the kept days, a day's thumbnails from
// its index.json, the full view with previous/next (keys ← →) and the day's
// time-lapse. Only files of this site are fetched.
'use strict';

(function () {
  const body = document.body;
  const folder = body.dataset.folder;
  const days = JSON.parse(body.dataset.days || '[]');
  const kept = new Map(days.map((d) => [d.day, d]));
  const $ = (id) => document.getElementById(id);

  let month = null; // "YYYY-MM" shown by the calendar
  let selected = null; // the day shown
  let shots = []; // that day's shots, in time order
  let current = -1; // the shot in the full view
  let loading = 0; // the newest day load; older answers are dropped

  const pad = (n) => String(n).padStart(2, '0');
  const monthOf = (day) => day.slice(0, 7);
  const dayUrl = (day, file) =>
    folder + '/' + encodeURIComponent(day) + '/' + encodeURIComponent(file);
  const keptMonths = () => [...new Set(days.map((d) => monthOf(d.day)))];
  const titleOf = (day) => {
    const [y, m, d] = day.split('-').map(Number);
    return y + '年' + m + '月' + d + '日';
  };

  function renderCalendar() {
    const tbody = $('calendar').tBodies[0];
    tbody.textContent = '';
    const months = keptMonths();
    const at = months.indexOf(month);
    $('month-prev').disabled = at <= 0;
    $('month-next').disabled = at < 0 || at >= months.length - 1;
    if (!month) {
      $('month-title').textContent = '—';
      return;
    }
    const [y, m] = month.split('-').map(Number);
    $('month-title').textContent = y + '年' + m + '月';
    const first = new Date(y, m - 1, 1).getDay();
    const length = new Date(y, m, 0).getDate();
    let row = tbody.insertRow();
    for (let i = 0; i < first; i++) row.insertCell();
    for (let d = 1; d <= length; d++) {
      if (row.cells.length === 7) row = tbody.insertRow();
      const cell = row.insertCell();
      const day = month + '-' + pad(d);
      const info = kept.get(day);
      if (!info) {
        cell.textContent = String(d);
        continue;
      }
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = String(d);
      button.dataset.day = day;
      button.title = info.shots + '枚' + (info.timelapse ? '・タイムラプスあり' : '');
      if (day === selected) button.classList.add('selected');
      button.addEventListener('click', () => showDay(day));
      cell.appendChild(button);
    }
    while (row.cells.length < 7) row.insertCell();
  }

  function stepMonth(step) {
    const months = keptMonths();
    const at = months.indexOf(month) + step;
    if (at >= 0 && at < months.length) {
      month = months[at];
      renderCalendar();
    }
  }

  async function showDay(day) {
    selected = day;
    month = monthOf(day);
    renderCalendar();
    const url = new URL(window.location.href);
    url.searchParams.set('day', day);
    history.replaceState(null, '', url);
    $('day-title').textContent = titleOf(day);
    $('day-place').textContent = '';
    $('grid').textContent = '';
    $('timelapse-box').hidden = true;
    $('timelapse').removeAttribute('src');
    $('day-status').textContent = '読み込み中…';
    const ticket = ++loading;
    let index;
    try {
      const response = await fetch(dayUrl(day, 'index.json'), { cache: 'no-store' });
      if (!response.ok) throw new Error(String(response.status));
      index = await response.json();
    } catch (failure) {
      if (ticket === loading) $('day-status').textContent = 'この日の画像を読み込めませんでした。';
      return;
    }
    if (ticket !== loading) return;
    shots = Array.isArray(index.shots) ? index.shots : [];
    $('day-place').textContent = index.place ? '撮影場所: ' + index.place : '';
    $('day-status').textContent = shots.length + '枚';
    if (index.timelapse && index.timelapse.file) {
      $('timelapse').src = dayUrl(day, index.timelapse.file);
      $('timelapse-box').hidden = false;
    }
    const grid = $('grid');
    shots.forEach((shot, i) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.index = String(i);
      const img = document.createElement('img');
      img.loading = 'lazy';
      img.alt = shot.time;
      img.width = 160;
      img.height = 120;
      img.src = dayUrl(day, shot.thumbnail || shot.file);
      // A shot the station has not sent yet: its place stays in the grid.
      img.addEventListener('error', () => img.classList.add('missing'));
      const label = document.createElement('span');
      label.textContent = shot.time;
      button.append(img, label);
      button.addEventListener('click', () => openFull(i));
      item.appendChild(button);
      grid.appendChild(item);
    });
  }

  function openFull(i) {
    if (i < 0 || i >= shots.length) return;
    current = i;
    const shot = shots[i];
    $('full-picture').src = dayUrl(selected, shot.file);
    $('full-picture').alt = titleOf(selected) + ' ' + shot.time;
    $('full-caption').textContent = titleOf(selected) + ' ' + shot.time;
    $('full-prev').disabled = i === 0;
    $('full-next').disabled = i === shots.length - 1;
    $('full').hidden = false;
  }

  function closeFull() {
    $('full').hidden = true;
    const button = $('grid').querySelector('button[data-index="' + current + '"]');
    if (button) button.focus();
    current = -1;
  }

  $('month-prev').addEventListener('click', () => stepMonth(-1));
  $('month-next').addEventListener('click', () => stepMonth(1));
  $('full-prev').addEventListener('click', () => openFull(current - 1));
  $('full-next').addEventListener('click', () => openFull(current + 1));
  $('full-close').addEventListener('click', closeFull);
  document.addEventListener('keydown', (event) => {
    if ($('full').hidden) return;
    if (event.key === 'ArrowLeft') openFull(current - 1);
    else if (event.key === 'ArrowRight') openFull(current + 1);
    else if (event.key === 'Escape') closeFull();
    else return;
    event.preventDefault();
  });

  const asked = new URL(window.location.href).searchParams.get('day');
  if (asked && kept.has(asked)) showDay(asked);
  else if (days.length > 0) showDay(days[days.length - 1].day);
  else renderCalendar();
})();
