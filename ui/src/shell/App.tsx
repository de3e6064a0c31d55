// The window: tooltips, navigation and books around the sidebar and the main area.
import * as Tooltip from "@radix-ui/react-tooltip";
import { BooksProvider } from "../core/books";
import { NavigationProvider } from "../core/navigation";
import { NoticeProvider } from "../core/notice";
import { StartupBanner } from "../core/StartupBanner";
import { Router } from "./Router";
import { Sidebar } from "./Sidebar";

export function MainArea() {
  return (
    <main className="@container/area relative flex h-full min-w-0 flex-1 flex-col">
      <div data-drag-region="" className="drag-region h-6 w-full shrink-0" />
      <NoticeProvider>
        <StartupBanner />
        <Router />
      </NoticeProvider>
    </main>
  );
}

export function App() {
  return (
    <Tooltip.Provider delayDuration={900} skipDelayDuration={0} disableHoverableContent>
      <NavigationProvider>
        <BooksProvider>
          <div className="flex h-full">
            <Sidebar />
            <MainArea />
          </div>
        </BooksProvider>
      </NavigationProvider>
    </Tooltip.Provider>
  );
}
