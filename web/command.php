<?php
// Writes a visitor's camera command into command.txt, which the station
// fetches every period. POST op=<operation> [value=<step or flag>].
// Everything else in the command (ID, time, camera model, address, speeds,
// the other positions) is the site's own, never the visitor's.
declare(strict_types=1);
require __DIR__ . '/halvex.php';

const HX_LARGEST_BODY = 256;

hx_run(function (): void {
    if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
        hx_send_json(405, ['error' => 'POST で送ってください。'], ['Allow: POST']);
        return;
    }
    if ((int)($_SERVER['CONTENT_LENGTH'] ?? 0) > HX_LARGEST_BODY) {
        hx_send_json(413, ['error' => '要求が大きすぎます。']);
        return;
    }
    // A page of another site may post here; the cookie is SameSite=Strict,
    // and a browser that names the origin must name this one.
    $origin = $_SERVER['HTTP_ORIGIN'] ?? null;
    if ($origin !== null && parse_url($origin, PHP_URL_HOST) . (parse_url($origin, PHP_URL_PORT)
            ? ':' . parse_url($origin, PHP_URL_PORT) : '') !== ($_SERVER['HTTP_HOST'] ?? '')) {
        hx_send_json(403, ['error' => 'このページからは操作できません。']);
        return;
    }
    $token = hx_token();
    if ($token === null) {
        hx_send_json(403, ['error' => 'ページを読み込み直してください。']);
        return;
    }
    $request = hx_read_request();
    if (is_string($request)) {
        hx_send_json(400, ['error' => $request]);
        return;
    }
    if (!in_array($request['name'], hx_config()['operations'], true)) {
        hx_send_json(403, ['error' => 'この操作は許可されていません。']);
        return;
    }
    hx_submit($token, $request);
});

// The operation and its value, or the reason the request is refused. Only
// "op" and "value" may be sent, so that a model, an address or an ID in the
// request is an error rather than something silently ignored.
function hx_read_request(): array|string
{
    if ($_GET !== [] || array_diff(array_keys($_POST), ['op', 'value']) !== []) {
        return '不明な項目があります。';
    }
    $name = $_POST['op'] ?? null;
    if (!is_string($name) || !isset(HX_OPERATIONS[$name])) {
        return '操作が指定されていません。';
    }
    $operation = HX_OPERATIONS[$name];
    $value = $_POST['value'] ?? null;
    if (!isset($operation['record'])) {
        return $value === null ? ['name' => $name, 'value' => null] : '値は不要です。';
    }
    if (!is_string($value) || !preg_match('/^-?[0-9]{1,2}$/', $value) ||
        (int)$value < $operation['min'] || (int)$value > $operation['max']) {
        return "値は {$operation['min']} から {$operation['max']} です。";
    }
    return ['name' => $name, 'value' => (int)$value];
}

// Under the site's lock: the station's state, then the site-wide period,
// then the file. Two visitors never interleave, and the command time of
// each command is at least one second after the last, as the station tells
// a new command from the one it already carried out by that time.
function hx_submit(string $token, array $request): void
{
    $config = hx_config();
    $me = hx_user_id($token);
    $lock = fopen(hx_private_dir() . '/command.lock', 'c');
    if ($lock === false || !flock($lock, LOCK_EX)) {
        hx_fail('cannot lock private_dir/command.lock');
    }
    try {
        $now = time();
        $station = hx_station($me, $now);
        if (!$station['serving']) {
            $text = $station['reason'] === 'live_stop'
                ? 'カメラ局は停止中です（Live Stop）。' : 'カメラ局は現在操作を受け付けていません。';
            hx_send_json(503, ['error' => $text, 'reason' => $station['reason']], ['Retry-After: 60']);
            return;
        }
        if ($station['holder'] === 'other') {
            hx_send_json(409, [
                'error' => "ほかの方が操作中です。あと {$station['wait']} 秒で操作できます。",
                'wait' => $station['wait'],
            ], ['Retry-After: ' . $station['wait']]);
            return;
        }
        $state = hx_load_state();
        $nowMs = (int)floor(microtime(true) * 1000);
        $sinceLast = $nowMs - (int)($state['last_ms'] ?? 0);
        if ($sinceLast >= 0 && $sinceLast < $config['period_ms']) {
            $waitMs = $config['period_ms'] - $sinceLast;
            hx_send_json(429, [
                'error' => '操作は撮影周期ごとに 1 回までです。少しお待ちください。',
                'wait_ms' => $waitMs,
            ], ['Retry-After: ' . (int)ceil($waitMs / 1000)]);
            return;
        }
        $time = max($now, (int)($state['last_time'] ?? 0) + 1);
        $operation = HX_OPERATIONS[$request['name']];
        $values = [
            1 => $me,
            2 => hx_command_time_text($time),
            3 => $operation['code'],
            4 => $config['camera_model'],
            5 => $config['camera_address'],
            6 => $config['tilt_speed'],
            7 => $config['pan_speed'],
        ] + hx_camera_values();
        if (isset($operation['record'])) {
            $values[$operation['record']] = $request['value'];
        }
        hx_replace_file(hx_site_file(HX_COMMAND_FILE), hx_command_bytes($values), 0644);
        hx_save_state(['last_ms' => $nowMs, 'last_time' => $time, 'last_id' => $me,
            'last_op' => $request['name']]);
        hx_send_json(200, ['ok' => true, 'time' => $values[2], 'op' => $request['name']]);
    } finally {
        flock($lock, LOCK_UN);
        fclose($lock);
    }
}
