// The file layer: where game files are found, and the ".nrx" archives that hold most of them.
//
// A name with a leading "@" is a game file. It is looked for as a plain file in each search
// folder in turn (the per-user home folder first, then the data folder), so the player's copy
// wins over the shipped one and writes land in the home folder. A read that finds no plain file
// falls back to the file index: every file below the search folders and every member of the
// ".nrx" archives among them, sorted by name and then by rank (folder order, then archives), and
// matched ignoring case, also with ".gz" appended. Read-only opens of plain paths retry with
// ".gz" too, so a compressed file stands in for its plain name everywhere.
//
// An ".nrx" archive starts with text header lines, one per member, "<size> <path>\n", ended by
// the line "-\n"; the members' bytes follow back to back in header order, so the first member
// starts at the header's length. A malformed header drops the whole archive, as does a member
// size that is negative or reaches past the archive's end or the int32 range.
//
// The index is built once per run, at the first open or list; files made or removed later are
// not in it, though direct opens in the folders still see them. Links to folders are not
// followed while scanning, so a link loop cannot recurse forever.
//
// "@" names can come from outside (demos, servers, skin names); one with a ".." element or a
// leading "/" is refused so it cannot climb out of the folders.
#include "services/files/file_layer.h"

#include "platform/kova.h"
#include "services/files/file_test.h"
#include "services/util/memory.h"
#include "services/util/ripemd160.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

extern char **environ;

// RIPEMD-160 of the first MiB of the data folder's check archive.
static const char check_archive_digest[] = "11e548cf14b875cf650d9d0c0d42c11eb3a07df6";

enum {
    SEARCH_FOLDERS_MAX = 2,
    JOINED_NAME_MAX = 511,  // a search folder plus a game-file name is cut to this
    PLAIN_PATH_MAX = 1023,  // longest path that gets parent folders or the ".gz" retry
    BACKUP_PATH_MAX = 1000, // longest path that gets a numbered backup
    BACKUP_NUMBER_MAX = 9999,
    ARCHIVE_LINE_SIZE = 1024,
    COPY_BLOCK = 65536,
    CHECK_BLOCK = 256,
};

static char *s_search_folders[SEARCH_FOLDERS_MAX + 1]; // built on first use, kept for the run
static int s_search_folder_count = -1;
static GrowArray s_file_index;           // of FileIndexEntry; built once, kept for the run
static const char **s_file_names;        // made with the index
static int s_index_built;

char *file_join_path(const char *a, const char *b)
{
    if (!a || !b)
        return nullptr;
    size_t la = strlen(a), lb = strlen(b);
    char *out = (char *)malloc(la + lb + 1);
    if (!out)
        return nullptr;
    size_t n = 0;
    for (const char *part : {a, b})
        for (const char *p = part; *p; p++) {
            char c = *p == '\\' ? '/' : *p;
            if (c == '/' && n > 0 && out[n - 1] == '/')
                continue;
            out[n++] = c;
        }
    out[n] = '\0';
    return out;
}

// The joined name cut to length; null when memory runs out.
static char *join_cut(const char *a, const char *b, size_t length)
{
    char *joined = file_join_path(a, b);
    if (joined && strlen(joined) > length)
        joined[length] = '\0';
    return joined;
}

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; then "/Ruttmark/".
static char *home_folder(void)
{
    const char *xdg = getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return file_join_path(xdg, "/Ruttmark/");
    const char *home = getenv("HOME");
    if (!home || !*home)
        return nullptr;
    return file_join_path(home, "/.local/share/Ruttmark/");
}

// $RK_HOME when it is set (and not empty, which would make the root the data folder), else the
// folder of the program's executable.
static char *data_folder(void)
{
    const char *rk_home = getenv("RK_HOME");
    if (rk_home && *rk_home)
        return file_join_path(rk_home, "/");
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return nullptr;
    exe[n] = '\0';
    char *slash = strrchr(exe, '/');
    if (!slash)
        return nullptr;
    slash[1] = '\0';
    return file_join_path(exe, "/");
}

const char *file_search_folder(int i)
{
    if (s_search_folder_count < 0) {
        s_search_folder_count = 0;
        for (char *folder : {home_folder(), data_folder()})
            if (folder)
                s_search_folders[s_search_folder_count++] = folder;
        s_search_folders[s_search_folder_count] = nullptr;
    }
    return i >= 0 && i < s_search_folder_count ? s_search_folders[i] : nullptr;
}

static int search_folder_count(void)
{
    file_search_folder(0);
    return s_search_folder_count;
}

static int mode_read_only(const char *mode)
{
    return strchr(mode, 'r') && !strchr(mode, '+');
}

// Makes the folder at each "/" of path in turn; failures are left for the open to find.
static void make_parent_folders(const char *path)
{
    char prefix[PLAIN_PATH_MAX + 1];
    size_t len = strlen(path);
    if (len > PLAIN_PATH_MAX)
        return;
    for (size_t i = 1; i < len; i++)
        if (path[i] == '/') {
            memcpy(prefix, path, i);
            prefix[i] = '\0';
            mkdir(prefix, 0777);
        }
}

static int path_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// fopen, except that a folder cannot be opened as a file.
static FILE *open_file(const char *path, const char *mode)
{
    FILE *file = fopen(path, mode);
    struct stat st;
    if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

// Copies an existing file to the first free "<path>.~N~"; 0 when that cannot be done.
static int make_backup(const char *path)
{
    char backup[BACKUP_PATH_MAX + 16];
    int n = 1;
    for (; n <= BACKUP_NUMBER_MAX; n++) {
        snprintf(backup, sizeof backup, "%s.~%d~", path, n);
        if (!path_exists(backup))
            break;
    }
    if (n > BACKUP_NUMBER_MAX)
        return 0;
    FILE *in = open_file(path, "rb");
    FILE *out = in ? fopen(backup, "wb") : nullptr;
    int ok = in && out;
    static char block[COPY_BLOCK];
    while (ok) {
        size_t got = fread(block, 1, sizeof block, in);
        if (got > 0 && fwrite(block, 1, got, out) != got)
            ok = 0;
        if (got < sizeof block) {
            if (ferror(in))
                ok = 0;
            break;
        }
    }
    if (in)
        fclose(in);
    if (out && fclose(out) != 0)
        ok = 0;
    if (!ok && out)
        remove(backup);
    return ok;
}

static Stream *file_open_path(const char *path, const char *mode)
{
    size_t len = strlen(path);
    int read_only = mode_read_only(mode);
    if (!read_only && len <= PLAIN_PATH_MAX)
        make_parent_folders(path);

    if (mode[0] == '~') {
        // Too long for a backup name: refuse rather than overwrite without one.
        if (len > BACKUP_PATH_MAX)
            return nullptr;
        if (path_exists(path) && !make_backup(path))
            return nullptr;
        mode++;
    }
    FILE *file = open_file(path, mode);
    int gzip = 0;
    if (!file && read_only && len + 3 <= PLAIN_PATH_MAX) {
        char *gz = file_join_path(path, ".gz");
        file = gz ? open_file(gz, mode) : nullptr;
        free(gz);
        gzip = 1;
    }
    if (!file)
        return nullptr;
    return file_stream_new(file, 0, INT32_MAX, gzip);
}

// A name from outside must stay below the folders: no leading "/" and no ".." element.
static int game_name_safe(const char *name)
{
    if (name[0] == '/' || name[0] == '\\')
        return 0;
    for (const char *p = name; *p;) {
        size_t element = strcspn(p, "/\\");
        if (element == 2 && p[0] == '.' && p[1] == '.')
            return 0;
        p += element;
        if (*p)
            p++;
    }
    return 1;
}

static int entry_compare(const void *a, const void *b)
{
    const FileIndexEntry *x = (const FileIndexEntry *)a;
    const FileIndexEntry *y = (const FileIndexEntry *)b;
    int by_name = strcmp(x->name, y->name);
    if (by_name != 0)
        return by_name;
    if (x->rank != y->rank)
        return x->rank > y->rank ? 1 : -1;
    return x->offset > y->offset ? 1 : (x->offset < y->offset ? -1 : 0);
}

// One block holds the container path and then the name. Out of memory drops the entry.
static void add_entry(GrowArray *index, const char *container, const char *name, int32_t offset,
                      int32_t size, int32_t rank)
{
    size_t lc = strlen(container) + 1, ln = strlen(name) + 1;
    char *block = (char *)malloc(lc + ln);
    if (!block)
        return;
    memcpy(block, container, lc);
    memcpy(block + lc, name, ln);
    FileIndexEntry entry = {block, block + lc, offset, size, rank};
    if (!kova_grow_array_append(index, &entry))
        free(block);
}

static void drop_entries(GrowArray *index, int32_t from)
{
    FileIndexEntry *entries = (FileIndexEntry *)index->items;
    for (int32_t i = from; i < index->count; i++)
        free(entries[i].container);
    index->count = from;
}

// folder ends in "/"; names are what follows prefix_length characters of a path.
static void file_index_scan_folder(const char *folder, size_t prefix_length, int32_t rank)
{
    DIR *dir = opendir(folder);
    if (!dir)
        return;
    while (struct dirent *item = readdir(dir)) {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
            continue;
        char *path = file_join_path(folder, item->d_name);
        struct stat st;
        if (!path || lstat(path, &st) != 0) {
            free(path);
            continue;
        }
        int link = S_ISLNK(st.st_mode);
        if (link && stat(path, &st) != 0) {
            free(path);
            continue;
        }
        if (S_ISDIR(st.st_mode) && !link) {
            char *sub = file_join_path(path, "/");
            if (sub)
                file_index_scan_folder(sub, prefix_length, rank);
            free(sub);
        } else if (S_ISREG(st.st_mode)) {
            int32_t size = st.st_size > INT32_MAX ? INT32_MAX : (int32_t)st.st_size;
            add_entry(&s_file_index, path, path + prefix_length, 0, size, rank);
        }
        free(path);
    }
    closedir(dir);
}

// Collapses runs of "/" in place.
static void collapse_slashes(char *text)
{
    char *out = text;
    for (char *p = text; *p; p++)
        if (!(*p == '/' && out > text && out[-1] == '/'))
            *out++ = *p;
    *out = '\0';
}

int file_archive_parse(FILE *file, int64_t archive_length, const char *container, int32_t rank,
                       GrowArray *index)
{
    const int32_t first = index->count;
    char line[ARCHIVE_LINE_SIZE];
    int64_t header_length = 0;
    int64_t data_length = 0; // sizes of the members so far, which is where the next one starts
    int ended = 0;
    while (!ended && fgets(line, sizeof line, file)) {
        size_t len = strlen(line);
        if (len == 0 || line[len - 1] != '\n')
            break;
        header_length += (int64_t)len;
        char *end;
        errno = 0;
        long size = strtol(line, &end, 10);
        if (end == line) {
            if (strcmp(line, "-\n") != 0)
                break;
            ended = 1;
            continue;
        }
        // A number alone, or with an empty name, names nothing: a malformed line.
        if (errno == ERANGE || size < 0 || size > INT32_MAX || *end == '\n' || end[1] == '\n')
            break;
        char *name = end + 1;
        name[strlen(name) - 1] = '\0';
        collapse_slashes(name);
        if (data_length + size > INT32_MAX)
            break;
        add_entry(index, container, name, (int32_t)data_length, (int32_t)size, rank);
        data_length += size;
    }
    if (!ended || header_length + data_length > archive_length ||
        header_length + data_length > INT32_MAX) {
        drop_entries(index, first);
        return 0;
    }
    FileIndexEntry *entries = (FileIndexEntry *)index->items;
    for (int32_t i = first; i < index->count; i++)
        entries[i].offset += (int32_t)header_length;
    return 1;
}

static void read_archive(const char *path, int32_t rank)
{
    FILE *file = open_file(path, "rb");
    if (!file)
        return;
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && !file_archive_parse(file, st.st_size, path, rank, &s_file_index))
        kova_log("Archive '%.900s' is malformed and left out\n", path);
    fclose(file);
}

// The sorted index and the list of its distinct names, made afresh.
static void file_names_build(void)
{
    mem_heap_sort(s_file_index.items, (size_t)s_file_index.count, sizeof(FileIndexEntry), entry_compare);
    const FileIndexEntry *entries = (const FileIndexEntry *)s_file_index.items;
    free(s_file_names);
    s_file_names = (const char **)mem_alloc(((size_t)s_file_index.count + 1) * sizeof(char *));
    int32_t names = 0;
    for (int32_t i = 0; i < s_file_index.count; i++)
        if (names == 0 || strcmp(s_file_names[names - 1], entries[i].name) != 0)
            s_file_names[names++] = entries[i].name;
    s_file_names[names] = nullptr;
}

static void file_index_build(void)
{
    s_index_built = 1;
    mem_grow_array_create(&s_file_index, (int32_t)sizeof(FileIndexEntry));
    int folders = search_folder_count();
    for (int i = 0; i < folders; i++)
        file_index_scan_folder(s_search_folders[i], strlen(s_search_folders[i]), i);
    mem_heap_sort(s_file_index.items, (size_t)s_file_index.count, sizeof(FileIndexEntry), entry_compare);

    int32_t archive = folders;
    int32_t examined = s_file_index.count;
    for (int32_t i = 0; i < examined; i++) {
        // Copied out: reading an archive appends to the index and may move it.
        FileIndexEntry entry = ((FileIndexEntry *)s_file_index.items)[i];
        size_t len = strlen(entry.name);
        if (len > 4 && strcmp(entry.name + len - 4, ".nrx") == 0)
            read_archive(entry.container, archive++);
    }
    file_names_build();
}

int file_index_update(const char *name)
{
    if (name[0] == '@')
        name++;
    if (!game_name_safe(name))
        return 0;
    if (!s_index_built) {
        file_index_build(); // the scan sees the folder as it is
        return 1;
    }
    const char *home = file_search_folder(0);
    char *path = home ? join_cut(home, name, JOINED_NAME_MAX) : nullptr;
    struct stat st;
    int there = path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
    FileIndexEntry *entries = (FileIndexEntry *)s_file_index.items;
    int32_t i = 0;
    while (i < s_file_index.count && !(entries[i].rank == 0 && strcmp(entries[i].name, name) == 0))
        i++;
    if (there) {
        int32_t size = st.st_size > INT32_MAX ? INT32_MAX : (int32_t)st.st_size;
        if (i < s_file_index.count)
            entries[i].size = size;
        else
            add_entry(&s_file_index, path, path + strlen(home), 0, size, 0);
    } else if (i < s_file_index.count) {
        free(entries[i].container);
        entries[i] = entries[s_file_index.count - 1];
        s_file_index.count--;
    }
    file_names_build();
    free(path);
    return 1;
}

const char *const *file_list(void)
{
    if (!s_index_built)
        file_index_build();
    return s_file_names;
}

// The first index entry named name or name + ".gz", ignoring case.
static const FileIndexEntry *find_entry(const char *name, int *gzip)
{
    size_t len = strlen(name);
    const FileIndexEntry *entries = (const FileIndexEntry *)s_file_index.items;
    for (int32_t i = 0; i < s_file_index.count; i++) {
        const char *candidate = entries[i].name;
        if (strcasecmp(candidate, name) == 0) {
            *gzip = 0;
            return &entries[i];
        }
        if (strncasecmp(candidate, name, len) == 0 && strcasecmp(candidate + len, ".gz") == 0) {
            *gzip = 1;
            return &entries[i];
        }
    }
    return nullptr;
}

static Stream *file_open_stream(const char *name, const char *mode)
{
    if (name[0] != '@')
        return file_open_path(name, mode);
    const char *game_name = name + 1;
    if (!game_name_safe(game_name)) {
        kova_log("Refused game file name '%.900s'\n", name);
        return nullptr;
    }
    for (int i = 0; i < search_folder_count(); i++) {
        char *path = join_cut(s_search_folders[i], game_name, JOINED_NAME_MAX);
        Stream *stream = path ? file_open_path(path, mode) : nullptr;
        free(path);
        if (stream)
            return stream;
    }
    if (!mode_read_only(mode))
        return nullptr;

    int gzip;
    const FileIndexEntry *entry = find_entry(game_name, &gzip);
    if (!entry)
        return nullptr;
    FILE *file = open_file(entry->container, "rb");
    if (!file)
        return nullptr;
    if (fseek(file, entry->offset, SEEK_SET) != 0) {
        fclose(file);
        return nullptr;
    }
    return file_stream_new(file, entry->offset, entry->size, gzip);
}

Stream *file_open(const char *name, const char *mode)
{
    if (!s_index_built)
        file_index_build();
    return file_open_stream(name, mode);
}

// An "@" name becomes search folder 0 + the name; a plain one stays. Null: cannot be resolved.
static char *rename_path(const char *name)
{
    if (name[0] != '@')
        return strndup(name, JOINED_NAME_MAX);
    if (!game_name_safe(name + 1)) {
        kova_log("Refused game file name '%.900s'\n", name);
        return nullptr;
    }
    const char *folder = file_search_folder(0);
    return folder ? join_cut(folder, name + 1, JOINED_NAME_MAX) : nullptr;
}

int file_rename(const char *old_name, const char *new_name)
{
    char *from = rename_path(old_name);
    char *to = rename_path(new_name);
    int ok = from && to && rename(from, to) == 0;
    free(from);
    free(to);
    return ok;
}

// Atomic where the file system allows: a plain rename would replace an existing file silently.
int file_rename_no_replace(const char *old_name, const char *new_name)
{
    char *from = rename_path(old_name);
    char *to = rename_path(new_name);
    int ok = 0;
    if (from && to) {
        ok = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
        if (!ok && errno == EINVAL && link(from, to) == 0) // a file system without the flag
            ok = unlink(from) == 0;
    }
    free(from);
    free(to);
    return ok;
}

int file_remove(const char *name)
{
    char *path = rename_path(name);
    int ok = path && unlink(path) == 0;
    free(path);
    return ok;
}

void file_open_home_folder(void)
{
    const char *home = file_search_folder(0);
    if (!home)
        return;
    make_parent_folders(home);
    char folder[PLAIN_PATH_MAX + 1];
    snprintf(folder, sizeof folder, "%s", home);
    size_t len = strlen(folder);
    while (len > 1 && folder[len - 1] == '/')
        folder[--len] = '\0';

    // Started directly, never through a shell, so the path is one argument whatever it holds.
    char program[] = "xdg-open";
    char *argv[] = {program, folder, nullptr};
    pid_t pid;
    int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (rc != 0)
        kova_log("Can't start xdg-open: %s\n", strerror(rc));
}

int file_check_data_folder(void)
{
    const char *home = file_search_folder(0);
    if (home) {
        make_parent_folders(home);
        char naming[PLAIN_PATH_MAX + 1];
        snprintf(naming, sizeof naming, "KOVA_LOGFILE=%slastlog.txt", home);
        kova_log_naming(naming);
    }
    for (int i = 0; i < search_folder_count(); i++) {
        char *path = file_join_path(s_search_folders[i], FILE_CHECK_ARCHIVE);
        FILE *file = path ? fopen(path, "rb") : nullptr;
        free(path);
        if (!file)
            continue;
        Ripemd160Context context;
        ripemd160_init(&context);
        uint8_t block[CHECK_BLOCK];
        size_t total = 0, got;
        while (total < FILE_CHECK_BYTES && (got = fread(block, 1, sizeof block, file)) > 0) {
            ripemd160_update(&context, block, got);
            total += got;
        }
        fclose(file);
        ripemd160_final(&context);
        if (ripemd160_equals_hex(check_archive_digest, context.digest))
            return 1;
    }
    return 0;
}

void file_layer_reset(void)
{
    for (int i = 0; i < SEARCH_FOLDERS_MAX + 1; i++) {
        free(s_search_folders[i]);
        s_search_folders[i] = nullptr;
    }
    s_search_folder_count = -1;
    if (s_index_built) {
        drop_entries(&s_file_index, 0);
        free(s_file_index.items);
        free(s_file_names);
    }
    s_file_index = GrowArray{};
    s_file_names = nullptr;
    s_index_built = 0;
}
