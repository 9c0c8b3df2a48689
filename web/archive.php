<?php
// The archive of the station's pictures: a calendar of the kept days, a
// day's thumbnails, each picture at full size and the day's time-lapse.
// Everything comes from the index.json of each day folder that the station
// uploads, so the host needs neither a directory listing nor an image library.
declare(strict_types=1);

const AR_FOLDER = 'archive';
const AR_GENERATOR = 'halvex3-archive';
// An index larger than this is not the station's (a day of shots every
// minute takes about 150 kB).
const AR_INDEX_LIMIT = 4 * 1024 * 1024;

function ar_h(string $text): string
{
    return htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}

// The days whose folder holds the station's index, oldest first, with what
// the calendar shows of them.
function ar_days(string $root): array
{
    $days = [];
    foreach (glob($root . '/[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]/index.json') ?: [] as $path) {
        $day = basename(dirname($path));
        $size = @filesize($path);
        if ($size === false || $size > AR_INDEX_LIMIT) {
            continue;
        }
        $index = json_decode((string)@file_get_contents($path), true);
        if (!is_array($index) || ($index['generator'] ?? null) !== AR_GENERATOR ||
            ($index['day'] ?? null) !== $day) {
            continue;
        }
        $days[] = [
            'day' => $day,
            'shots' => is_array($index['shots'] ?? null) ? count($index['shots']) : 0,
            'timelapse' => is_array($index['timelapse'] ?? null),
        ];
    }
    usort($days, fn(array $a, array $b): int => strcmp($a['day'], $b['day']));
    return $days;
}

$days = ar_days(__DIR__ . '/' . AR_FOLDER);
$json = json_encode($days, JSON_UNESCAPED_UNICODE | JSON_UNESCAPED_SLASHES);

header('Cache-Control: no-store');
header('X-Content-Type-Options: nosniff');
header("Content-Security-Policy: default-src 'self'; img-src 'self'; media-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'");
?>
<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>画像アーカイブ</title>
<link rel="stylesheet" href="viewer.css">
<link rel="stylesheet" href="archive.css">
<script src="archive.js" defer></script>
</head>
<body data-folder="<?= ar_h(AR_FOLDER) ?>" data-days="<?= ar_h((string)$json) ?>">
<header>
  <h1>画像アーカイブ</h1>
  <nav><a href="./">ライブ画像へ戻る</a></nav>
</header>
<main class="archive">
  <section class="calendar" aria-label="日付">
    <div class="month-bar">
      <button type="button" id="month-prev" aria-label="前の月">‹</button>
      <h2 id="month-title">—</h2>
      <button type="button" id="month-next" aria-label="次の月">›</button>
    </div>
    <table id="calendar">
      <thead><tr><th>日</th><th>月</th><th>火</th><th>水</th><th>木</th><th>金</th><th>土</th></tr></thead>
      <tbody></tbody>
    </table>
    <p id="no-days" class="no-days"<?= $days === [] ? '' : ' hidden' ?>>保存された画像はまだありません。</p>
  </section>

  <section class="day" aria-label="その日の画像">
    <h2 id="day-title">—</h2>
    <p id="day-place" class="day-place"></p>
    <div id="timelapse-box" class="timelapse" hidden>
      <h3>タイムラプス</h3>
      <video id="timelapse" controls preload="metadata"></video>
    </div>
    <p id="day-status" class="day-status" aria-live="polite"></p>
    <ol id="grid" class="grid"></ol>
  </section>
</main>

<div id="full" class="full" role="dialog" aria-modal="true" aria-label="画像" hidden>
  <div class="full-bar">
    <button type="button" id="full-prev" aria-label="前の画像">← 前</button>
    <span id="full-caption" class="full-caption"></span>
    <button type="button" id="full-next" aria-label="次の画像">次 →</button>
    <button type="button" id="full-close" aria-label="閉じる">閉じる</button>
  </div>
  <img id="full-picture" alt="">
</div>
</body>
</html>
