<?php
// What the viewer, the state and the command scripts share: the owner's
// settings, the visitor's identity, and the station's record files
// (Shift-JIS, CR LF, two fields a line, read by position).
declare(strict_types=1);

const HX_TOKEN_COOKIE = 'halvex_token';
const HX_NO_COMMAND = 'No Command';
const HX_LIVE_STOP = 'Live Stop';
const HX_COMMAND_FILE = 'command.txt';
const HX_CAMINFO_FILE = 'caminfo.txt';
const HX_POINT_FILE = 'point.txt';
const HX_MODELS = ['Sony EVI-D30', 'Sony EVI-G20'];
// Long enough that IDs do not collide, short enough for the station's
// 64-character limit and the status window.
const HX_ID_LENGTH = 24;

// Visitor operations: the code of record 3 and, for those that carry a
// value, its record and range. Power, reset and reset-all are listed here
// but usable only when config.php names them.
const HX_OPERATIONS = [
    'power' => ['code' => 0, 'record' => 12, 'min' => 0, 'max' => 1],
    'home' => ['code' => 2],
    'zoom' => ['code' => 3, 'record' => 8, 'min' => 0, 'max' => 10],
    'pan' => ['code' => 4, 'record' => 10, 'min' => -10, 'max' => 10],
    'tilt' => ['code' => 5, 'record' => 9, 'min' => -10, 'max' => 10],
    'ae' => ['code' => 6, 'record' => 11, 'min' => 0, 'max' => 1],
    'brighter' => ['code' => 7],
    'darker' => ['code' => 8],
    'reset' => ['code' => 9],
    'reset_all' => ['code' => 10],
];

// Records 8..12 of command.txt, their place in caminfo.txt (1-based) and
// the value used while caminfo.txt has none.
const HX_CAMERA_VALUES = [
    8 => ['caminfo' => 6, 'min' => 0, 'max' => 10, 'default' => 0],     // zoom step
    9 => ['caminfo' => 7, 'min' => -10, 'max' => 10, 'default' => 0],   // tilt step
    10 => ['caminfo' => 8, 'min' => -10, 'max' => 10, 'default' => 0],  // pan step
    11 => ['caminfo' => 9, 'min' => 0, 'max' => 1, 'default' => 1],     // AE flag
    12 => ['caminfo' => 10, 'min' => 0, 'max' => 1, 'default' => 1],    // power flag
];

const HX_REMARKS = [
    1 => 'ユーザーＩＤ', 2 => '指令時間', 3 => 'コマンド', 4 => 'カメラ機種',
    5 => 'アドレス', 6 => 'チルト速度', 7 => 'パン速度', 8 => 'ズーム',
    9 => 'チルト', 10 => 'パン', 11 => 'AE', 12 => '電源',
];

final class HxFailure extends RuntimeException
{
}

function hx_fail(string $message): never
{
    throw new HxFailure($message);
}

// The owner's settings, each checked: a wrong value stops the site with a
// message that names it rather than steering the camera with it.
function hx_config(): array
{
    static $config = null;
    if ($config !== null) {
        return $config;
    }
    $c = require __DIR__ . '/config.php';
    if (!is_array($c)) {
        hx_fail('config.php must return an array');
    }
    $int = function (string $key, int $min, int $max) use ($c): int {
        if (!isset($c[$key]) || !is_int($c[$key]) || $c[$key] < $min || $c[$key] > $max) {
            hx_fail("config.php: '$key' must be a whole number from $min to $max");
        }
        return $c[$key];
    };
    $config = [
        'period_ms' => $int('period_ms', 100, 3600000),
        'conflict_timeout' => $int('conflict_timeout', 0, 86400),
        'stale_periods' => $int('stale_periods', 1, 1000),
        'camera_address' => $int('camera_address', 1, 7),
        'pan_speed' => $int('pan_speed', 1, 14),
        'tilt_speed' => $int('tilt_speed', 1, 14),
    ];
    if (!in_array($c['camera_model'] ?? null, HX_MODELS, true)) {
        hx_fail("config.php: 'camera_model' must be one of " . implode(', ', HX_MODELS));
    }
    $config['camera_model'] = $c['camera_model'];
    $zone = $c['timezone'] ?? null;
    if (!is_string($zone) || !in_array($zone, timezone_identifiers_list(), true)) {
        hx_fail("config.php: 'timezone' must be a time zone such as 'Asia/Tokyo'");
    }
    date_default_timezone_set($zone);
    $picture = $c['picture'] ?? '';
    if (!is_string($picture) || !preg_match('/^[A-Za-z0-9_-][A-Za-z0-9._-]{0,99}$/', $picture)) {
        hx_fail("config.php: 'picture' must be a plain file name in this directory");
    }
    $config['picture'] = $picture;
    $operations = $c['operations'] ?? null;
    if (!is_array($operations)) {
        hx_fail("config.php: 'operations' must be a list");
    }
    foreach ($operations as $name) {
        if (!is_string($name) || !isset(HX_OPERATIONS[$name])) {
            hx_fail("config.php: unknown operation in 'operations'");
        }
    }
    $config['operations'] = array_values(array_unique($operations));
    if (!isset($c['private_dir']) || !is_string($c['private_dir']) || $c['private_dir'] === '') {
        hx_fail("config.php: 'private_dir' must name a directory");
    }
    $config['private_dir'] = $c['private_dir'];
    return $config;
}

function hx_site_file(string $name): string
{
    return __DIR__ . '/' . $name;
}

// The private directory, created on first use. It must lie outside the
// document root: PHP's built-in server and many hosts serve every file
// there, dot-files included, and the secret would then be public.
function hx_private_dir(): string
{
    $dir = hx_config()['private_dir'];
    if (!is_dir($dir) && !@mkdir($dir, 0700, true) && !is_dir($dir)) {
        hx_fail("config.php: 'private_dir' cannot be created");
    }
    $real = realpath($dir);
    $root = realpath((string)($_SERVER['DOCUMENT_ROOT'] ?? ''));
    if ($real === false || $root === false || $root === '' ||
        $real === $root || str_starts_with($real . '/', rtrim($root, '/') . '/')) {
        hx_fail("config.php: 'private_dir' must lie outside the web server's document root");
    }
    if (!is_writable($real)) {
        hx_fail("config.php: 'private_dir' is not writable");
    }
    return $real;
}

// The server-side key of the visitor IDs, made once. Created with "x" so
// that two first requests cannot each make their own.
function hx_secret(): string
{
    $path = hx_private_dir() . '/secret.key';
    $handle = @fopen($path, 'x');
    if ($handle !== false) {
        chmod($path, 0600);
        fwrite($handle, bin2hex(random_bytes(32)));
        fclose($handle);
    }
    for ($attempt = 0; $attempt < 20; ++$attempt) {
        $secret = @file_get_contents($path);
        if (is_string($secret) && strlen($secret) === 64) {
            return $secret;
        }
        usleep(10000);
    }
    hx_fail('the secret key in private_dir cannot be read');
}

// The visitor's token from the cookie, or null when there is none of the
// form the site issues.
function hx_token(): ?string
{
    $token = $_COOKIE[HX_TOKEN_COOKIE] ?? null;
    return is_string($token) && preg_match('/^[0-9a-f]{32}$/', $token) ? $token : null;
}

function hx_issue_token(): string
{
    $token = bin2hex(random_bytes(16));
    $path = rtrim(dirname($_SERVER['SCRIPT_NAME'] ?? '/'), '/') . '/';
    setcookie(HX_TOKEN_COOKIE, $token, [
        'path' => $path,
        'httponly' => true,
        'samesite' => 'Strict',
        'secure' => !empty($_SERVER['HTTPS']) && $_SERVER['HTTPS'] !== 'off',
    ]);
    return $token;
}

// The ID that stands in command.txt and caminfo.txt. Both files are
// public, so the ID must not open anything: it is derived from the token
// with the secret and cannot be turned back into a token.
function hx_user_id(string $token): string
{
    return substr(hash_hmac('sha256', $token, hx_secret()), 0, HX_ID_LENGTH);
}

// Records of one of the station's files as [first field, second field],
// decoded from Shift-JIS; null when the file is missing.
function hx_read_records(string $path): ?array
{
    $bytes = @file_get_contents($path);
    if (!is_string($bytes)) {
        return null;
    }
    $records = [];
    foreach (preg_split("/\r?\n/", $bytes) as $line) {
        if ($line === '') {
            continue;
        }
        $records[] = hx_parse_record(mb_convert_encoding($line, 'UTF-8', 'CP932'));
    }
    return $records;
}

// A quoted first field ends at its closing quote; a quoted second field
// runs to the last quote of the line, as the station reads them.
function hx_parse_record(string $line): array
{
    if (str_starts_with($line, '"')) {
        $end = strpos($line, '"', 1);
        if ($end === false) {
            return [substr($line, 1), ''];
        }
        $first = substr($line, 1, $end - 1);
        $rest = substr($line, $end + 1);
        $rest = str_starts_with($rest, ',') ? substr($rest, 1) : $rest;
    } else {
        $comma = strpos($line, ',');
        $first = trim($comma === false ? $line : substr($line, 0, $comma));
        $rest = $comma === false ? '' : substr($line, $comma + 1);
    }
    $rest = trim($rest);
    if (str_starts_with($rest, '"')) {
        $last = strrpos($rest, '"');
        $rest = $last > 0 ? substr($rest, 1, $last - 1) : substr($rest, 1);
    }
    return [$first, $rest];
}

function hx_command_time_text(int $time): string
{
    return date('Y/m/d H:i:s', $time);
}

function hx_parse_command_time(string $text): ?int
{
    $time = DateTime::createFromFormat('!Y/m/d H:i:s', trim($text));
    return $time === false ? null : $time->getTimestamp();
}

// What command.txt says now: whether the station serves, and who holds
// control for how much longer. The station rewrites the file itself ("No
// Command" when control times out, "Live Stop" when it stops), by FTP and
// not atomically, so an empty read is tried again before it counts.
function hx_station(?string $me, int $now): array
{
    $path = hx_site_file(HX_COMMAND_FILE);
    $records = null;
    for ($attempt = 0; $attempt < 3; ++$attempt) {
        clearstatcache(true, $path);
        $records = hx_read_records($path);
        if ($records === null || count($records) > 0) {
            break;
        }
        usleep(100000);
    }
    if ($records === null) {
        return ['serving' => false, 'reason' => 'absent', 'holder' => 'none', 'wait' => 0];
    }
    if (count($records) === 0) {
        return ['serving' => false, 'reason' => 'unreadable', 'holder' => 'none', 'wait' => 0];
    }
    $user = $records[0][0];
    if ($user === HX_LIVE_STOP) {
        return ['serving' => false, 'reason' => 'live_stop', 'holder' => 'none', 'wait' => 0];
    }
    if ($user === HX_NO_COMMAND || count($records) < 2) {
        return ['serving' => true, 'reason' => '', 'holder' => 'none', 'wait' => 0];
    }
    $issued = hx_parse_command_time($records[1][0]) ?? (int)@filemtime($path);
    $left = $issued + hx_config()['conflict_timeout'] - $now;
    if ($left <= 0) {
        return ['serving' => true, 'reason' => '', 'holder' => 'none', 'wait' => 0];
    }
    $holder = ($me !== null && hash_equals($user, $me)) ? 'you' : 'other';
    return ['serving' => true, 'reason' => '', 'holder' => $holder, 'wait' => $left];
}

// Records 8..12 as the camera stands in caminfo.txt, each value checked;
// defaults where the file has none.
function hx_camera_values(): array
{
    $info = hx_read_records(hx_site_file(HX_CAMINFO_FILE)) ?? [];
    $values = [];
    foreach (HX_CAMERA_VALUES as $record => $v) {
        $text = $info[$v['caminfo'] - 1][1] ?? '';
        $ok = preg_match('/^-?[0-9]{1,2}$/', $text) === 1 &&
            (int)$text >= $v['min'] && (int)$text <= $v['max'];
        $values[$record] = $ok ? (int)$text : $v['default'];
    }
    return $values;
}

// The site's own memory in private_dir: the last command written.
function hx_load_state(): array
{
    $text = @file_get_contents(hx_private_dir() . '/state.json');
    $state = is_string($text) ? json_decode($text, true) : null;
    return is_array($state) ? $state : [];
}

function hx_save_state(array $state): void
{
    hx_replace_file(hx_private_dir() . '/state.json', json_encode($state), 0600);
}

// Written under a temporary name in the same directory and renamed, so that
// a reader (the station's fetch, the web server) sees the old file or the
// new one, never half of one.
function hx_replace_file(string $path, string $bytes, int $mode): void
{
    $temporary = dirname($path) . '/.' . basename($path) . '.' . bin2hex(random_bytes(6));
    $handle = @fopen($temporary, 'x');
    if ($handle === false) {
        hx_fail('cannot write in ' . basename(dirname($path)));
    }
    $written = fwrite($handle, $bytes);
    $closed = fflush($handle) && fclose($handle);
    if ($written !== strlen($bytes) || !$closed || !chmod($temporary, $mode) ||
        !rename($temporary, $path)) {
        @unlink($temporary);
        hx_fail('cannot replace ' . basename($path));
    }
}

// The twelve records of a command, value first, remark second.
function hx_command_bytes(array $values): string
{
    $text = '';
    for ($record = 1; $record <= 12; ++$record) {
        $text .= '"' . $values[$record] . '","' . HX_REMARKS[$record] . "\"\r\n";
    }
    return mb_convert_encoding($text, 'CP932', 'UTF-8');
}

function hx_send_json(int $status, array $body, array $headers = []): void
{
    http_response_code($status);
    header('Content-Type: application/json; charset=UTF-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    foreach ($headers as $header) {
        header($header);
    }
    echo json_encode($body, JSON_HEX_TAG | JSON_HEX_AMP | JSON_HEX_APOS | JSON_HEX_QUOT |
        JSON_UNESCAPED_UNICODE);
}

// A broken setting or an unwritable directory: the owner reads the reason
// in the server's log, the visitor gets a plain refusal.
function hx_run(callable $body): void
{
    try {
        $body();
    } catch (HxFailure $failure) {
        error_log('halvex site: ' . $failure->getMessage());
        hx_send_json(500, ['error' => 'サイトの設定に問題があります。管理者にお知らせください。']);
    }
}
