<?php
// The owner's check of the site: who PHP runs as, who owns each folder and
// what PHP may write there, whether the private directory is safe, every
// fault of config.php, and when the station last fetched command.txt. Off
// unless config.php sets 'check_key'; open it as check.php?key=<that key>.
declare(strict_types=1);
require __DIR__ . '/halvex.php';

function hx_check_page(): void
{
    $raw = null;
    try {
        $raw = hx_raw_config();
    } catch (Throwable $error) {
        error_log('halvex site: config.php: ' . $error->getMessage());
    }
    [$config, $faults] = hx_check_config($raw);
    $key = $config['check_key'] ?? '';
    $given = $_GET['key'] ?? '';
    if ($key === '' || !is_string($given) || !hash_equals($key, $given)) {
        http_response_code(404);
        header('Content-Type: text/plain; charset=UTF-8');
        echo "Not Found\n";
        return;
    }
    if ($raw === null) {
        $faults[] = 'config.php cannot be read (see the server log)';
    }
    date_default_timezone_set($config['timezone'] ?? 'UTC');
    $lines = [];
    $warnings = [];
    $lines[] = ['PHP runs as', hx_php_user()];
    $lines[] = ['site folder ' . __DIR__, hx_owner_text(__DIR__) . (is_writable(__DIR__) ? ', PHP may write' : ', PHP may NOT write')];
    foreach ([HX_COMMAND_FILE, HX_CAMINFO_FILE, $config['picture'] ?? 'live.jpg'] as $name) {
        $path = hx_site_file($name);
        $lines[] = [$name, file_exists($path)
            ? hx_owner_text($path) . ', changed ' . date('Y/m/d H:i:s', (int)filemtime($path))
            : 'missing'];
    }
    $folders = [__DIR__];
    $private = $config['private_dir'] ?? '';
    if ($private !== '') {
        $fault = hx_private_dir_fault($private);
        $lines[] = ['private_dir ' . $private, $fault ?? (is_dir($private)
            ? hx_owner_text($private) . (is_writable($private) ? ', PHP may write' : ', PHP may NOT write') .
                (is_file($private . '/.htaccess') ? ', deny-all .htaccess present' : ', no .htaccess yet')
            : 'not made yet; parent ' . dirname($private) . ': ' . hx_owner_text(dirname($private)) .
                (is_writable(dirname($private)) ? ', PHP may write' : ', PHP may NOT write'))];
        if ($fault !== null) {
            $faults[] = $fault;
        } elseif (is_dir($private)) {
            $folders[] = $private;
            if ((fileperms($private) & 0007) !== 0) {
                $warnings[] = "private_dir $private can be read by every account on the server";
            }
        }
    }
    foreach ($folders as $folder) {
        if ((fileperms($folder) & 0002) !== 0) {
            $warnings[] = "$folder is world-writable: anyone with an account on the server can write command.txt";
        }
    }
    $lines[] = ['station last fetched command.txt', hx_last_fetch($config)];
    $lines[] = ['faults of config.php', $faults === [] ? 'none' : implode("\n", $faults)];
    $lines[] = ['warnings', $warnings === [] ? 'none' : implode("\n", $warnings)];

    header('Content-Type: text/html; charset=UTF-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    header("Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'");
    echo "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"UTF-8\"><title>サイトの点検</title>" .
        "<style>body{font-family:sans-serif;margin:1rem}th{text-align:left;vertical-align:top;padding-right:1rem}" .
        "td{white-space:pre-wrap}</style></head><body><h1>サイトの点検</h1><table>\n";
    foreach ($lines as [$what, $text]) {
        echo '<tr><th>' . htmlspecialchars($what) . '</th><td>' . htmlspecialchars($text) . "</td></tr>\n";
    }
    echo "</table></body></html>\n";
}

// From the web server's access log when PHP may read it (the station's
// fetches carry its own User-Agent), else from the last reset the station
// wrote: "No Command" or "Live Stop" in command.txt are its own.
function hx_last_fetch(array $config): string
{
    $log = $config['access_log'] ?? '';
    if ($log !== '' && is_readable($log)) {
        $size = (int)filesize($log);
        $handle = fopen($log, 'r');
        fseek($handle, max(0, $size - 262144));
        $tail = (string)stream_get_contents($handle);
        fclose($handle);
        $found = null;
        foreach (explode("\n", $tail) as $line) {
            if (str_contains($line, '/' . HX_COMMAND_FILE) && str_contains($line, 'HalvexV3/') &&
                preg_match('/\[([^\]]+)\]/', $line, $m)) {
                $found = $m[1];
            }
        }
        return $found === null ? "no fetch in the last 256 KB of $log" : "$found (from $log)";
    }
    $path = hx_site_file(HX_COMMAND_FILE);
    $records = hx_read_records($path);
    if ($records !== null && $records !== [] && in_array($records[0][0], [HX_NO_COMMAND, HX_LIVE_STOP], true)) {
        return 'not known without the access log; the station last wrote "' . $records[0][0] . '" at ' .
            date('Y/m/d H:i:s', (int)filemtime($path));
    }
    return 'not known without the access log (command.txt holds a visitor\'s command)';
}

try {
    hx_check_page();
} catch (Throwable $error) {
    error_log('halvex site: check.php: ' . $error->getMessage());
    http_response_code(500);
    header('Content-Type: text/plain; charset=UTF-8');
    echo HX_UNAVAILABLE . "\n";
}
