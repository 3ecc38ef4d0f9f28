// The zip library reached through the '@zip' alias (vite.config.ts): its
// own build, so that its zip code travels in a chunk of its own.
declare module '@zip' {
  export { unzipSync, zipSync } from 'fflate';
}
