<?php
// What the viewer asks every period: the picture's age by its modification
// time on this server, whether the station serves, whose turn it is, this
// visitor's place in the queue and the time left, and this visitor's last
// command. The station's own files (point.txt, caminfo.txt) the page reads
// and decodes itself. Every visitor asks this every period, so it reads
// without the site's lock; only when the station's reset overwrote the
// turn's command does it take the lock, to write that command again.
declare(strict_types=1);
require __DIR__ . '/halvex.php';

hx_run(function (): void {
    $config = hx_config();
    $nowMs = hx_now_ms();
    $now = intdiv($nowMs, 1000);
    $token = hx_token();
    $me = $token === null ? null : hx_user_id($token);
    $files = hx_files();
    $saved = hx_load_state();
    if (hx_overwritten($saved, $files, $nowMs) && ($lock = hx_lock()) !== null) {
        try {
            hx_rewrite_overwritten(hx_load_state(), hx_files(0), hx_now_ms());
        } finally {
            hx_unlock($lock);
        }
    }
    $files = hx_effective_files($saved, $files, $nowMs);
    $state = hx_advance($saved, $files, $nowMs);
    if ($me !== null && (($saved['turn']['id'] ?? null) === $me ||
            in_array($me, array_column($saved['queue'] ?? [], 'id'), true))) {
        hx_touch_seen($me);
    }
    $view = hx_turn_view($state, $files, $me, $nowMs);

    $picturePath = hx_site_file($config['picture']);
    clearstatcache(true, $picturePath);
    $mtime = @filemtime($picturePath);
    $age = $mtime === false ? null : max(0, $now - $mtime);
    $staleAfter = intdiv($config['stale_periods'] * $config['period_ms'] + 999, 1000);

    $last = $state['last'] ?? null;
    $mine = $me !== null && ($last['id'] ?? null) === $me;
    $nextMs = $mine || $view['mine']
        ? max(0, (int)($last['ms'] ?? 0) + $config['period_ms'] - $nowMs) : 0;
    $holder = $view['mine'] ? 'you' : 'other';
    if (!$view['mine'] && $view['place'] === null && $me !== null) {
        // Where this visitor would stand if they joined now: free when they
        // would be offered the turn and could send at once.
        $joined = $state;
        $joined['queue'][] = ['id' => $me, 'addr' => '', 'joined_ms' => $nowMs];
        $would = hx_turn_view(hx_advance($joined, $files, $nowMs), $files, $me, $nowMs);
        $holder = $would['mine'] && $would['open_ms'] === 0 ? 'none' : 'other';
        $view['wait_ms'] = $would['mine'] ? $would['open_ms'] : $would['wait_ms'];
    }

    hx_send_json(200, [
        'now' => $now,
        'picture' => [
            'exists' => $mtime !== false,
            'age' => $age,
            'stale' => $age === null || $age > $staleAfter,
        ],
        'next_start' => hx_next_start($now),
        'station' => $files['reason'] === '' ? 'serving' : $files['reason'],
        'control' => ['holder' => $holder],
        'turn' => [
            'mine' => $view['mine'],
            'started' => $view['started'],
            'left_ms' => $view['left_ms'],
            'open_ms' => $view['open_ms'],
            'seconds' => $config['turn_seconds'],
        ],
        'queue' => ['length' => $view['length'], 'place' => $view['place'], 'wait_ms' => $view['wait_ms']],
        'you' => $me,
        'last' => $mine ? ['time' => $last['time'], 'op' => $last['op']] : null,
        'next_ms' => min($nextMs, $config['period_ms']),
    ]);
});
