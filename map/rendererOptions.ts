// Renderer settings the application and the benchmarks' bare map page share,
// so that the two start the same way.

/**
 * Tile workers: one up to two processors, then two, at most three. On two
 * processors a second worker finds no idle processor at start-up (the page,
 * the script compiler and the painting threads take it) and costs its own
 * script start: with one, the first map came sooner in six of eight cases of
 * the first-idle benchmark (Chromium and the host, two zooms, two basemap
 * modes), with up to 1.4 s less processor time.
 */
export function tileWorkerCount(processors: number | undefined): number {
  if (!processors || processors <= 2) return 1;
  return Math.min(3, Math.max(2, Math.floor(processors / 2)));
}
