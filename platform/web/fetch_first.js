// fetch_first.js - files fetched beside the page while the runtime loads.
//
// fetchFirst(name, into, options) asks for `name` at once; main() does not
// start until every such answer is in. `into` then holds the server's HTTP
// status (0 when it did not answer) and, for 200, the file's bytes. The
// body is read whatever the status, so that no request is left cut off.
var fetchFirstPending = [];
function fetchFirst(name, into, options) {
  into.status = 0;
  into.bytes = null;
  fetchFirstPending.push([name, fetch(name, options).then(function (response) {
    return response.arrayBuffer().then(function (bytes) {
      into.status = response.status;
      if (response.ok) into.bytes = new Uint8Array(bytes);
    });
  }).catch(function () {})]);
}
Module['preRun'] = [function () {
  fetchFirstPending.forEach(function (pending) {
    addRunDependency(pending[0]);
    pending[1].then(function () { removeRunDependency(pending[0]); });
  });
}];
