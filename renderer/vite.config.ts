import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Relative asset paths: the program serves the built files from its own embedded table.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
  },
  server: { port: 1421, strictPort: true },
});
