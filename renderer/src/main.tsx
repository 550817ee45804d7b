import { createRoot } from 'react-dom/client';
import { installApi } from './api';
import { AppShell } from './AppShell';
import './styles/index.css';

// The bridge is read once, here: its absence is preview mode for the page's whole life.
// No StrictMode wrapper: its development double effects would repeat native calls.
const api = installApi();
const root = document.getElementById('root');
if (root) createRoot(root).render(<AppShell api={api} />);
