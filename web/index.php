<?php
// The station's page: the live picture with its place and time, and the
// panel from which visitors steer the camera.
declare(strict_types=1);
require __DIR__ . '/halvex.php';

function hx_h(string|int $text): string
{
    return htmlspecialchars((string)$text, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}

try {
    $config = hx_config();
    if (hx_token() === null) {
        hx_issue_token();
    }
} catch (Throwable $failure) {
    error_log('halvex site: ' . $failure->getMessage());
    if (ob_get_level() > 0) {
        ob_clean();
    }
    http_response_code(500);
    header('Content-Type: text/plain; charset=UTF-8');
    header('Cache-Control: no-store');
    echo HX_UNAVAILABLE . "\n";
    exit;
}
header('Cache-Control: no-store');
header('X-Content-Type-Options: nosniff');
header("Content-Security-Policy: default-src 'self'; img-src 'self' blob:; object-src 'none'; base-uri 'none'; frame-ancestors 'none'");

$allowed = array_flip($config['operations']);
// One button: the operation, what it sends, its label.
$button = function (string $id, string $op, string $label, array $data = []) use ($allowed): string {
    if (!isset($allowed[$op])) {
        return '';
    }
    $attributes = '';
    foreach ($data as $key => $value) {
        $attributes .= ' data-' . hx_h($key) . '="' . hx_h($value) . '"';
    }
    return '<button type="button" id="' . hx_h($id) . '" data-op="' . hx_h($op) . '"' . $attributes .
        ' disabled>' . hx_h($label) . '</button>';
};
// A row of buttons, left out when the owner allows none of them.
$row = function (string ...$buttons): string {
    $inner = implode('', $buttons);
    return $inner === '' ? '' : '<div class="row">' . $inner . '</div>';
};
?>
<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ライブカメラ</title>
<link rel="stylesheet" href="viewer.css">
<script src="viewer.js" defer></script>
</head>
<body data-period-ms="<?= hx_h($config['period_ms']) ?>"
      data-picture="<?= hx_h($config['picture']) ?>"
      data-timezone="<?= hx_h($config['timezone']) ?>">
<header>
  <h1>ライブカメラ</h1>
</header>
<main>
  <section class="viewer" aria-label="ライブ画像">
    <p id="livestop-notice" class="notice notice-stop" hidden>カメラ局は現在停止中です（Live Stop）。画像は更新されません。</p>
    <p id="stale-notice" class="notice notice-stale" hidden>画像が更新されていません。<span id="stale-age"></span></p>
    <p id="next-start-notice" class="notice notice-rest" hidden>撮影はお休み中です。次回の撮影開始: <span id="next-start"></span></p>
    <div class="frame">
      <img id="picture" alt="ライブ画像" hidden>
      <p id="no-picture" class="no-picture">画像はまだありません。</p>
    </div>
    <dl class="point">
      <dt>撮影場所</dt><dd id="place">—</dd>
      <dt>撮影時刻</dt><dd id="shot-time">—</dd>
    </dl>
    <p class="archive-link"><a href="archive.php">これまでの画像とタイムラプス（アーカイブ）</a></p>
  </section>

  <section class="panel" aria-label="カメラ操作">
    <h2>カメラ操作</h2>
    <p id="control-status" class="control-status">状態を確認しています…</p>
    <p id="queue-status" class="queue-status" hidden></p>
    <button type="button" id="join" class="join" hidden>操作を待つ</button>
    <div class="pad">
      <?= $button('tilt-up', 'tilt', '▲ 上', ['delta' => 1]) ?>
      <?= $button('pan-left', 'pan', '◀ 左', ['delta' => -1]) ?>
      <?= $button('home', 'home', 'ホーム') ?>
      <?= $button('pan-right', 'pan', '右 ▶', ['delta' => 1]) ?>
      <?= $button('tilt-down', 'tilt', '▼ 下', ['delta' => -1]) ?>
    </div>
<?php if ($config['views'] !== []): ?>
    <h3>視点</h3>
    <div class="row views">
<?php foreach ($config['views'] as $number => $view): ?>
      <button type="button" id="view-<?= hx_h($number) ?>" data-op="view" data-value="<?= hx_h($number) ?>" disabled><?= hx_h($view['name']) ?></button>
<?php endforeach ?>
    </div>
<?php endif ?>
    <?= $row($button('zoom-wide', 'zoom', 'ワイド', ['delta' => -1]),
        $button('zoom-tele', 'zoom', 'テレ', ['delta' => 1])) ?>
    <?= $row($button('ae-on', 'ae', 'AE 自動', ['value' => 1]),
        $button('ae-off', 'ae', 'AE 解除', ['value' => 0]),
        $button('brighter', 'brighter', '明るく'), $button('darker', 'darker', '暗く')) ?>
    <?= $row($button('power-on', 'power', '電源 入', ['value' => 1]),
        $button('power-off', 'power', '電源 切', ['value' => 0]),
        $button('reset', 'reset', 'リセット'), $button('reset-all', 'reset_all', '再初期化')) ?>
    <p id="result" class="result" aria-live="polite"></p>

    <h3>カメラの状態</h3>
    <dl class="caminfo">
      <dt>機種</dt><dd id="cam-model">—</dd>
      <dt>アドレス</dt><dd id="cam-address">—</dd>
      <dt>パン</dt><dd id="cam-pan">—</dd>
      <dt>チルト</dt><dd id="cam-tilt">—</dd>
      <dt>ズーム</dt><dd id="cam-zoom">—</dd>
      <dt>AE</dt><dd id="cam-ae">—</dd>
      <dt>電源</dt><dd id="cam-power">—</dd>
      <dt>最後の指令</dt><dd id="cam-time">—</dd>
      <dt>受信状態</dt><dd id="cam-receive">—</dd>
    </dl>
  </section>
</main>
</body>
</html>
