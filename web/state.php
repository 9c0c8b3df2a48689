<?php
// What the viewer asks every period: the picture's age by its modification
// time on this server, whether the station serves, who holds control and
// for how long, and this visitor's last command. The station's own files
// (point.txt, caminfo.txt) the page reads and decodes itself.
declare(strict_types=1);
require __DIR__ . '/halvex.php';

hx_run(function (): void {
    $config = hx_config();
    $now = time();
    $token = hx_token();
    $me = $token === null ? null : hx_user_id($token);
    $station = hx_station($me, $now);

    $picturePath = hx_site_file($config['picture']);
    clearstatcache(true, $picturePath);
    $mtime = @filemtime($picturePath);
    $age = $mtime === false ? null : max(0, $now - $mtime);
    $staleAfter = intdiv($config['stale_periods'] * $config['period_ms'] + 999, 1000);

    $state = hx_load_state();
    $nextMs = max(0, (int)($state['last_ms'] ?? 0) + $config['period_ms'] -
        (int)floor(microtime(true) * 1000));
    $mine = $me !== null && ($state['last_id'] ?? null) === $me;

    hx_send_json(200, [
        'now' => $now,
        'picture' => [
            'exists' => $mtime !== false,
            'age' => $age,
            'stale' => $age === null || $age > $staleAfter,
        ],
        'station' => $station['reason'] === '' ? 'serving' : $station['reason'],
        'control' => ['holder' => $station['holder'], 'wait' => $station['wait']],
        'you' => $me,
        'last' => $mine ? ['time' => $state['last_time'] ?? null, 'op' => $state['last_op'] ?? null,
            'text' => hx_command_time_text((int)($state['last_time'] ?? 0))] : null,
        'next_ms' => min($nextMs, $config['period_ms']),
    ]);
});
