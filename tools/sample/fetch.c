/* fetch.exe: fetch a list of URLs through WinINet so that WinINet stores the
 * responses in its disk cache (Content.IE5 + index.dat).
 *
 * usage: fetch.exe [--reload] PROXY URLFILE
 *   PROXY    host:port of an HTTP proxy, e.g. 127.0.0.1:8431
 *   URLFILE  one URL per line; blank lines and lines starting with '#' are skipped
 *   --reload pass INTERNET_FLAG_RELOAD so every URL goes to the server again
 *
 * For each URL one line is printed: status code, byte count, the URL that was
 * finally answered (after redirects) and the cache file WinINet wrote, if any.
 * Exit status is 0 when every URL could be opened and read, 1 otherwise.
 */
#include <windows.h>
#include <wininet.h>
#include <stdio.h>
#include <string.h>

static void chomp(char *s)
{
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r' || s[n - 1] == ' ' || s[n - 1] == '\t'))
        s[--n] = 0;
}

static int fetch_one(HINTERNET inet, const char *url, DWORD flags)
{
    HINTERNET req;
    char buf[8192];
    DWORD got, total = 0, status = 0, len;
    char final_url[2048] = "";
    char cache_file[MAX_PATH] = "";

    req = InternetOpenUrlA(inet, url, NULL, 0, flags, 0);
    if (!req) {
        printf("ERR %lu %s\n", (unsigned long)GetLastError(), url);
        return 1;
    }
    for (;;) {
        got = 0;
        if (!InternetReadFile(req, buf, sizeof buf, &got)) {
            printf("ERR read %lu %s\n", (unsigned long)GetLastError(), url);
            InternetCloseHandle(req);
            return 1;
        }
        if (got == 0)
            break;
        total += got;
    }
    len = sizeof status;
    HttpQueryInfoA(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, NULL);
    len = sizeof final_url;
    if (!InternetQueryOptionA(req, INTERNET_OPTION_URL, final_url, &len))
        final_url[0] = 0;
    len = sizeof cache_file;
    if (!InternetQueryOptionA(req, INTERNET_OPTION_DATAFILE_NAME, cache_file, &len))
        cache_file[0] = 0;
    printf("%lu %lu %s -> %s [%s]\n", (unsigned long)status, (unsigned long)total, url,
           final_url, cache_file[0] ? cache_file : "not cached");
    InternetCloseHandle(req);
    return 0;
}

int main(int argc, char **argv)
{
    DWORD flags = 0;
    int i = 1, failures = 0;
    HINTERNET inet;
    FILE *f;
    char line[2048];

    if (i < argc && strcmp(argv[i], "--reload") == 0) {
        flags |= INTERNET_FLAG_RELOAD;
        i++;
    }
    if (argc - i != 2) {
        fprintf(stderr, "usage: fetch.exe [--reload] PROXY URLFILE\n");
        return 2;
    }
    f = fopen(argv[i + 1], "r");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", argv[i + 1]);
        return 2;
    }
    inet = InternetOpenA("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
                         INTERNET_OPEN_TYPE_PROXY, argv[i], NULL, 0);
    if (!inet) {
        fprintf(stderr, "InternetOpenA failed: %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    while (fgets(line, sizeof line, f)) {
        chomp(line);
        if (line[0] == 0 || line[0] == '#')
            continue;
        failures += fetch_one(inet, line, flags);
        fflush(stdout);
    }
    fclose(f);
    InternetCloseHandle(inet);
    return failures ? 1 : 0;
}
