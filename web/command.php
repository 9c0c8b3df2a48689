<?php
// Writes a visitor's camera command into command.txt, which the station
// fetches every period. POST op=<operation> [value=<step, flag or view>];
// op=join only takes a place in the queue. Everything else in the command
// (ID, time, camera model, address, speeds, the other positions) is the
// site's own, never the visitor's.
declare(strict_types=1);
require __DIR__ . '/halvex.php';

const HX_LARGEST_BODY = 256;

hx_run(function (): void {
    if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
        hx_send_json(405, ['error' => 'POST で送ってください。'], ['Allow: POST']);
        return;
    }
    if (hx_body_too_large()) {
        hx_send_json(413, ['error' => '要求が大きすぎます。']);
        return;
    }
    // A page of another site may post here; the cookie is SameSite=Strict,
    // and a browser that names the origin must name this one.
    if (!hx_same_origin()) {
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
    $config = hx_config();
    $allowed = $request['name'] === 'join' ||
        ($request['name'] === 'view' ? $config['views'] !== [] : in_array($request['name'], $config['operations'], true));
    if (!$allowed) {
        hx_send_json(403, ['error' => 'この操作は許可されていません。']);
        return;
    }
    if ($request['name'] === 'view' && !isset($config['views'][$request['value']])) {
        hx_send_json(400, ['error' => 'その視点はありません。']);
        return;
    }
    hx_submit($token, $request);
});

// Larger than a command can be, whether the client said so in
// Content-Length or not (a chunked body), and also when PHP itself refused
// the body as larger than post_max_size.
function hx_body_too_large(): bool
{
    if ((int)($_SERVER['CONTENT_LENGTH'] ?? 0) > HX_LARGEST_BODY) {
        return true;
    }
    $error = error_get_last();
    if ($error !== null && str_contains($error['message'], 'POST Content-Length')) {
        return true;
    }
    $body = file_get_contents('php://input', false, null, 0, HX_LARGEST_BODY + 1);
    return is_string($body) && strlen($body) > HX_LARGEST_BODY;
}

// The operation and its value, or the reason the request is refused. Only
// "op" and "value" may be sent, so that a model, an address or an ID in the
// request is an error rather than something silently ignored.
function hx_read_request(): array|string
{
    if ($_GET !== [] || array_diff(array_keys($_POST), ['op', 'value']) !== []) {
        return '不明な項目があります。';
    }
    $name = $_POST['op'] ?? null;
    if ($name === 'join') {
        return isset($_POST['value']) ? '値は不要です。' : ['name' => 'join', 'value' => null];
    }
    if (!is_string($name) || !isset(HX_OPERATIONS[$name])) {
        return '操作が指定されていません。';
    }
    $operation = HX_OPERATIONS[$name];
    $value = $_POST['value'] ?? null;
    if ($name === 'view') {
        return is_string($value) && preg_match('/^[0-9]{1,2}$/', $value)
            ? ['name' => $name, 'value' => (int)$value] : '視点の番号を指定してください。';
    }
    if (!isset($operation['record'])) {
        return $value === null ? ['name' => $name, 'value' => null] : '値は不要です。';
    }
    if (!is_string($value) || !preg_match('/^-?[0-9]{1,2}$/', $value) ||
        (int)$value < $operation['min'] || (int)$value > $operation['max']) {
        return "値は {$operation['min']} から {$operation['max']} です。";
    }
    return ['name' => $name, 'value' => (int)$value];
}

// Under the site's lock: the station's state, the turns, the site-wide
// period, then the state and last the file, so that a state that cannot be
// saved leaves command.txt alone. Two visitors never interleave, and the
// command time of each command is at least one second after the last, as
// the station tells a new command from the one it carried out by that time.
function hx_submit(string $token, array $request): void
{
    $me = hx_user_id($token);
    $lock = hx_lock();
    if ($lock === null) {
        hx_send_json(503, ['error' => '混み合っています。もう一度お試しください。', 'reason' => 'busy'],
            ['Retry-After: 1']);
        return;
    }
    try {
        hx_submit_locked($me, $request);
    } finally {
        hx_unlock($lock);
    }
}

function hx_submit_locked(string $me, array $request): void
{
    $config = hx_config();
    $files = hx_files(2);
    if (!$files['serving']) {
        $text = $files['reason'] === 'live_stop'
            ? 'カメラ局は停止中です（Live Stop）。' : 'カメラ局は現在操作を受け付けていません。';
        hx_send_json(503, ['error' => $text, 'reason' => $files['reason']], ['Retry-After: 5']);
        return;
    }
    $nowMs = hx_now_ms();
    $saved = hx_load_state();
    if (hx_rewrite_overwritten($saved, $files, $nowMs)) {
        $saved = hx_load_state();
        $files = hx_files(0);
    }
    $files = hx_effective_files($saved, $files, $nowMs);
    $state = hx_advance($saved, $files, $nowMs);
    $wasOwner = ($saved['turn']['id'] ?? null) === $me;
    hx_forget_seen($saved, $state);

    if (($state['turn']['id'] ?? null) !== $me) {
        $place = array_search($me, array_column($state['queue'], 'id'), true);
        if ($place === false) {
            $address = hx_address();
            $taken = count(array_filter($state['queue'], fn($e) => $e['addr'] === $address)) +
                (($state['turn']['addr'] ?? null) === $address ? 1 : 0);
            if ($taken >= $config['places_per_address']) {
                hx_save_state($state);
                hx_send_json(429, ['error' => '同じ接続元から順番待ちできるのは ' .
                    $config['places_per_address'] . ' 件までです。', 'reason' => 'address']);
                return;
            }
            $state['queue'][] = ['id' => $me, 'addr' => $address, 'joined_ms' => $nowMs];
            hx_touch_seen($me);
            $state = hx_advance($state, $files, $nowMs);
        }
    }
    if (($state['turn']['id'] ?? null) !== $me) {
        hx_save_state($state);
        $view = hx_turn_view($state, $files, $me, $nowMs);
        $wait = (int)ceil($view['wait_ms'] / 1000);
        $text = ($wasOwner ? 'あなたの番は終わりました。' : 'ほかの方が操作中です。') .
            "順番待ちの {$view['place']} 番目に並びました。";
        hx_send_json(409, ['error' => $text, 'reason' => $wasOwner ? 'turn_over' : 'queued',
            'place' => $view['place'], 'wait' => $wait], ['Retry-After: ' . max(1, $wait)]);
        return;
    }
    $view = hx_turn_view($state, $files, $me, $nowMs);
    if ($request['name'] === 'join' || $view['open_ms'] > 0) {
        hx_save_state($state);
        $wait = (int)ceil($view['open_ms'] / 1000);
        $status = $view['open_ms'] > 0 ? 409 : 200;
        hx_send_json($status, [
            'error' => $view['open_ms'] > 0 ? "まもなくあなたの番です。あと {$wait} 秒で操作できます。" : null,
            'reason' => 'your_turn', 'place' => 0, 'wait' => $wait,
        ], $status === 409 ? ['Retry-After: ' . max(1, $wait)] : []);
        return;
    }

    $last = $state['last'] ?? [];
    $sinceLast = $nowMs - (int)($last['ms'] ?? 0);
    $now = intdiv($nowMs, 1000);
    $time = max($now, (int)($last['t'] ?? 0) + 1);
    // The command time never runs ahead of the clock by more than a second,
    // or a burst would stretch the station's hold on the camera.
    if (($sinceLast >= 0 && $sinceLast < $config['period_ms']) || $time > $now + 1) {
        $waitMs = max($config['period_ms'] - $sinceLast, ($time - $now - 1) * 1000, 1);
        hx_save_state($state);
        hx_send_json(429, [
            'error' => '操作は撮影周期ごとに 1 回までです。少しお待ちください。',
            'wait_ms' => $waitMs,
        ], ['Retry-After: ' . (int)ceil($waitMs / 1000)]);
        return;
    }
    $operation = HX_OPERATIONS[$request['name']];
    $values = [
        1 => $me,
        2 => hx_command_time_text($time),
        3 => $operation['code'],
        4 => $config['camera_model'],
        5 => $config['camera_address'],
        6 => $config['tilt_speed'],
        7 => $config['pan_speed'],
    ] + hx_camera_values($files);
    if ($request['name'] === 'view') {
        foreach (HX_VIEW_STEPS as $step => $range) {
            $values[$range['record']] = $config['views'][$request['value']][$step];
        }
    } elseif (isset($operation['record'])) {
        $values[$operation['record']] = $request['value'];
    }
    $bytes = hx_command_bytes($values);
    $state['turn']['start_ms'] ??= $nowMs;
    $state['last'] = ['id' => $me, 'time' => $values[2], 't' => $time, 'ms' => $nowMs,
        'op' => $request['name'], 'bytes' => base64_encode($bytes), 'rewrites' => 0];
    hx_save_state($state);
    try {
        hx_replace_file(hx_site_file(HX_COMMAND_FILE), $bytes, 0644);
    } catch (HxFailure $failure) {
        // The command was not written: the state must not say it was.
        try {
            hx_save_state($saved);
        } catch (HxFailure) {
        }
        throw $failure;
    }
    hx_send_json(200, ['ok' => true, 'time' => $values[2], 'op' => $request['name']]);
}
