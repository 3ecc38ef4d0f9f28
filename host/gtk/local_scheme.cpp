/*
 * Answers the web view's requests for a custom URI scheme without blocking the main loop.
 * onLocalRequest sorts each address: a drop address goes to answerDroppedRequest, anything else
 * becomes a PendingRequest. Both paths do their slow work in a GTask worker thread, and a finish
 * callback then hands the result to WebKit in the main context where the task was created. The
 * request gets an extra reference when its task is made, and the finish callback gives that back
 * on success and on error alike.
 */
#include "host_parts.hpp"

#include <libsoup/soup.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol.hpp"

namespace ordavia::gtk_host {
namespace {

// Read in the worker thread and freed with the task. The strings are copies, but `host` is only
// borrowed and has to outlive the task.
struct PendingRequest {
  const Host* host;
  std::string uri;
  std::string origin;
};

void answerInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* pending = static_cast<PendingRequest*>(data);
  // This runs off the main thread, so the host's `web` and `config` must not change while a
  // request is in progress.
  auto answer = answerAssetRequest(pending->host->web, pending->host->config, pending->uri, pending->origin);
  if (!answer) {
    // Passing the text through "%s" keeps a percent sign in it from being read as a format.
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", answer.error().c_str());
    return;
  }
  // The deleter runs only if nobody collects the result; normally finishRequest takes the pointer
  // over.
  g_task_return_pointer(task, new AssetResponse(std::move(*answer)),
                        [](gpointer p) { delete static_cast<AssetResponse*>(p); });
}

void finishRequest(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(data);
  GError* error = nullptr;
  std::unique_ptr<AssetResponse> answer(static_cast<AssetResponse*>(g_task_propagate_pointer(G_TASK(result), &error)));
  if (!answer) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(request);
    return;
  }
  // WebKit may read the stream after this function has returned and `answer` is gone. The body
  // therefore moves, uncopied, into a heap vector that lives until the last reference to `bytes`
  // is dropped.
  auto* body = new std::vector<std::uint8_t>(std::move(answer->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, answer->contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer->headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The response takes ownership of `headers`, so they are missing from the releases below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
  g_object_unref(request);
}

// Dropped files, read through the local protocol.

struct DropStreamJob {
  // Held by value, so the worker never has to look at the host's drop state, which a new drag can
  // replace.
  DroppedFileToServe file;
};

void openDroppedInThread(GTask* task, gpointer, gpointer data, GCancellable* cancellable) {
  const auto* job = static_cast<DropStreamJob*>(data);
  GFile* file = g_file_new_for_path(job->file.path.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, cancellable, &error);
  g_object_unref(file);
  if (!stream) {
    g_task_return_error(task, error);
    return;
  }
  // The page checked the listed size against its limit before it asked: a file that
  // has changed since is refused rather than read at whatever size it now has.
  GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                   cancellable, &error);
  // A failed query leaves `info` null and counts as changed. A file listed at 1000 bytes that now
  // has 1200 fails the last test.
  const bool same = info && g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR &&
                    static_cast<std::uint64_t>(g_file_info_get_size(info)) == job->file.size;
  if (info) g_object_unref(info);
  if (!same) {
    g_object_unref(stream);
    // `error` is set only when the query itself failed, and the task then owns it; a wrong type or
    // size leaves it null and needs an error of its own.
    if (error) g_task_return_error(task, error);
    else g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "the dropped file changed after it was listed");
    return;
  }
  g_task_return_pointer(task, stream, g_object_unref);
}

void finishDroppedRequest(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = WEBKIT_URI_SCHEME_REQUEST(data);
  // The job belongs to the task, which stays alive during this callback, so the listed size can
  // still be read from it.
  auto* job = static_cast<DropStreamJob*>(g_task_get_task_data(G_TASK(result)));
  GError* error = nullptr;
  auto* stream = static_cast<GInputStream*>(g_task_propagate_pointer(G_TASK(result), &error));
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    g_object_unref(request);
    return;
  }
  // The view reads the file from the stream piece by piece as the page consumes it.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(job->file.size));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_object_unref(request);
}

void answerDroppedRequest(const Host& host, WebKitURISchemeRequest* request, const char* uri) {
  // Resolved before the task starts, on the calling thread. A refused address is answered at once,
  // with no extra reference on the request to give back.
  auto file = host.drop.dropped.resolve(uri, host.config.localOrigin);
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", file.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GTask* task = g_task_new(nullptr, nullptr, finishDroppedRequest, g_object_ref(request));
  g_task_set_task_data(task, new DropStreamJob{std::move(*file)}, [](gpointer p) { delete static_cast<DropStreamJob*>(p); });
  g_task_run_in_thread(task, openDroppedInThread);
  g_object_unref(task);
}

}  // namespace

void onLocalRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto* host = static_cast<const Host*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (DroppedFiles::isDropAddress(uri, host->config.localOrigin)) {
    answerDroppedRequest(*host, request, uri);
    return;
  }
  auto* pending = new PendingRequest{host, uri, {}};
  // Without an Origin header `origin` stays empty and is passed on that way.
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* origin = soup_message_headers_get_one(headers, "Origin")) pending->origin = origin;
  }
  // Decompressing a large entry must not hold up the window: answer on a worker thread.
  GTask* task = g_task_new(nullptr, nullptr, finishRequest, g_object_ref(request));
  g_task_set_task_data(task, pending, [](gpointer p) { delete static_cast<PendingRequest*>(p); });
  g_task_run_in_thread(task, answerInThread);
  // The running task holds its own reference; this drops only the creator's.
  g_object_unref(task);
}

}  // namespace ordavia::gtk_host
